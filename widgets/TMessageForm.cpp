#include "TMessageForm.h"

#include "DialogPlacement.h"
#include "DialogTitleBar.h"
#include "TApplication.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// Centred on the monitor, never left of or above it.
QPoint placeOnMonitor(const QRect &monitor, const QSize &size)
{
    return {monitor.left() + std::max(0, (monitor.width() - size.width()) / 2),
            monitor.top() + std::max(0, (monitor.height() - size.height()) / 2)};
}

// The frame Qt draws itself on Wayland, where compositors such as Weston and GNOME's leave
// frames to the client, has minimize and maximize buttons whatever the window's flags and size.
bool drawsOwnFrame()
{
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

TMessageForm::TMessageForm(const QString &text, Icon icon)
    : QMessageBox(icon, Application ? Application->title() : QString(), text, Ok,
                  TApplication::ownerWindow()),
      m_placement(new DialogPlacement(this, &placeOnMonitor))
{
    // Before the flags: QMessageBox sets the modality by re-parenting, which resets them.
    setWindowModality(Qt::ApplicationModal);
    if (drawsOwnFrame()) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        m_titleBar = new DialogTitleBar(this);
        const int outline = DialogTitleBar::Outline;
        setContentsMargins(outline, outline + m_titleBar->sizeHint().height(), outline, outline);
    } else {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
    }
    // QMessageBox takes its width from its contents whenever their layout changes; the buttons'
    // row, which spans the box, makes room for the whole caption.
    auto *buttons = findChild<QDialogButtonBox *>();
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    buttons->setMinimumWidth(widthForCaption() - margins.left() - margins.right());
    setTextFormat(Qt::PlainText);
    setDefaultButton(Ok);
    setEscapeButton(Ok);
    // Styles that put icons on dialog buttons would give "OK" one.
    button(Ok)->setIcon(QIcon());
    buttons->setCenterButtons(true);
}

int TMessageForm::widthForCaption() const
{
    if (m_titleBar)
        return m_titleBar->windowWidthForTitle();
    // The window manager's frame: room on either side of the caption for its icon or up to three
    // buttons, each a square of the caption's line.
    const QFontMetrics caption(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    return caption.horizontalAdvance(windowTitle()) + 6 * caption.height();
}

void TMessageForm::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    m_placement->place();
}

void TMessageForm::paintEvent(QPaintEvent *event)
{
    QMessageBox::paintEvent(event);
    if (!m_titleBar)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Shadow));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
