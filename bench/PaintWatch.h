#pragma once

#include <QObject>

// Counts the paint events an object receives; watching the application counts those of every
// widget. Tells when one begins.
class PaintWatch : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatch(QObject *watched);

    int count() const { return m_count; }

signals:
    void paintBegins();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
};
