#pragma once

#include <QObject>

// Counts the paint events an object receives; watching the application counts those of every
// widget. Tells when one begins, and when the window update that held the last one, its flush to
// the screen included, was done.
class PaintWatch : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatch(QObject *watched);

    int count() const { return m_count; }
    // NowMs() at the end of the window update that held the last paint counted; 0 before one.
    double lastUpdateDone() const { return m_lastUpdateDone; }

signals:
    void paintBegins();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
    double m_lastUpdateDone = 0;
    bool m_inUpdate = false;
};
