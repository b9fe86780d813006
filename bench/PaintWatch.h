#pragma once

#include <QObject>

// Counts the paint events a widget receives and notes when the latest one began.
class PaintWatch : public QObject
{
    Q_OBJECT

public:
    explicit PaintWatch(QObject *watched);

    int count() const { return m_count; }
    double lastBegin() const { return m_lastBegin; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_count = 0;
    double m_lastBegin = 0;
};
