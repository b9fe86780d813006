#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Places a dialog on its owner's monitor by a rule on its outer size, the window manager's frame
// included. The frame is known only once the dialog shows, so the first placement takes the
// owner's frame for it, and the dialog is placed once more as it is activated if its own turns
// out different.
class DialogPlacement : public QObject
{
    Q_OBJECT

public:
    // The outer top-left corner on `monitor` for a dialog of outer size `size`.
    using Rule = QPoint (*)(const QRect &monitor, const QSize &size);

    // Owned by `dialog`.
    DialogPlacement(QWidget *dialog, Rule rule);

    // The largest size of the dialog whose frame the owner's monitor holds.
    QSize room() const;

    // Call once the dialog's size is final: before it shows or as it does.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect monitor() const;
    // Until the window manager has framed the dialog, its frame is taken to be the owner's.
    QMargins guessedFrame() const;
    void placeWithin(const QMargins &frame);

    QWidget *m_dialog;
    Rule m_rule;
    // What the first placement went by.
    QSize m_size;
    QRect m_monitor;
    QMargins m_frame;
    bool m_placing = true;
};
