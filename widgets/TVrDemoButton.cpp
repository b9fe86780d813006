/*
 * Paints a self-drawn push button and turns mouse and Space input into a pressed state and a
 * click. paintEvent fills the face with the Button colour, draws a one-pixel outline (blue when
 * focused, else black), then two bevel rings that swap light and dark while down, then the caption
 * in the enter or leave font and colour. m_tracking records whether the left mouse button or Space
 * owns the current press, so the other input cannot start a second one. Releasing inside emits
 * clicked through Click, while moving off, releasing outside or losing focus during a Space press
 * lets go without a click.
 */
#include "TVrDemoButton.h"

#include "PaletteColor.h"
#include "TForm.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// One ring, one pixel wide, on the outermost pixels of `r`: the top and left edges and the
// top-left corner in `topLeft`, the rest in `bottomRight`.
void drawRing(QPainter &painter, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    // For a 10x10 rect, the top row covers x 0..8 and the left column y 0..8, and the bottom row
    // and right column cover all 10 pixels, so the top-right and bottom-left corners get
    // bottomRight.
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
}

} // namespace

TVrDemoButton::TVrDemoButton(QWidget *parent) : QWidget(parent)
{
    // Drawn whole on every change: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Enter and leave events still arrive with this off; setMouseOver repaints on its own, so
    // hover needs no extra repaints.
    setAttribute(Qt::WA_Hover, false);
    setFocusPolicy(Qt::NoFocus);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    // Both fonts start equal, so until one is set only the colour tells hover apart.
    m_fontEnter = font;
    m_fontLeave = font;
    setBackgroundRole(QPalette::Button);
}

void TVrDemoButton::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TVrDemoButton::setFontEnter(const QFont &font)
{
    m_fontEnter = TForm::atDesignDensity(font);
    update();
}

void TVrDemoButton::setFontEnterColor(const QColor &color)
{
    m_fontEnterColor = color;
    update();
}

void TVrDemoButton::setFontLeave(const QFont &font)
{
    m_fontLeave = TForm::atDesignDensity(font);
    update();
}

void TVrDemoButton::setFontLeaveColor(const QColor &color)
{
    m_fontLeaveColor = color;
    update();
}

QColor TVrDemoButton::color() const
{
    // Reads back the palette role that setColor writes and paintEvent fills.
    return palette().color(QPalette::Button);
}

void TVrDemoButton::setColor(const QColor &color)
{
    setPaletteColors(this, {{QPalette::Button, color}});
}

void TVrDemoButton::Click()
{
    emit clicked();
}

void TVrDemoButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &p = palette();
    painter.fillRect(rect(), p.color(QPalette::Button));

    // Each pass shrinks the ring by one pixel: on a 20x20 button the outline sits on 0..19 and the
    // bevels on 1..18 and 2..17, so the caption area inset by 3 starts just inside them.
    QRect ring = rect();
    const QColor outline = hasFocus() ? Qt::blue : Qt::black;
    drawRing(painter, ring, outline, outline);
    const QColor light = p.color(QPalette::Light);
    const QColor shadow = p.color(QPalette::Dark);
    for (int i = 0; i < 2; ++i) {
        ring.adjust(1, 1, -1, -1);
        if (m_down)
            drawRing(painter, ring, shadow, light);
        else
            drawRing(painter, ring, light, shadow);
    }

    QRect captionArea = rect().adjusted(3, 3, -3, -3);
    // Shifting the caption one pixel right and down while pressed matches the sunken bevel, and
    // the clip keeps shifted text off the rings.
    if (m_down)
        captionArea.translate(1, 1);
    painter.setClipRect(captionArea);
    painter.setFont(m_mouseOver ? m_fontEnter : m_fontLeave);
    painter.setPen(m_mouseOver ? m_fontEnterColor : m_fontLeaveColor);
    painter.drawText(captionArea, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     m_caption);
}

void TVrDemoButton::setMouseOver(bool over)
{
    if (m_mouseOver == over)
        return;
    m_mouseOver = over;
    // repaint paints at once, so the new state shows before a slot run by a following Click can
    // block.
    repaint();
}

void TVrDemoButton::setDown(bool down)
{
    if (m_down == down)
        return;
    m_down = down;
    repaint();
    if (QAccessible::isActive()) {
        QAccessible::State pressed;
        pressed.pressed = true;
        QAccessibleStateChangeEvent event(this, pressed);
        QAccessible::updateAccessibility(&event);
    }
}

void TVrDemoButton::stopTracking()
{
    // Only a Space press installs the application filter, so only that case removes it.
    if (m_tracking == Tracking::Key)
        qApp->removeEventFilter(this);
    m_tracking = Tracking::None;
}

void TVrDemoButton::enterEvent(QEnterEvent *)
{
    setMouseOver(true);
}

void TVrDemoButton::leaveEvent(QEvent *)
{
    // While a press is tracked, the hover state follows mouseMoveEvent or the press, not the leave
    // event.
    if (m_tracking == Tracking::None)
        setMouseOver(false);
}

void TVrDemoButton::mousePressEvent(QMouseEvent *event)
{
    // Ignored presses go on to the parent, and a press while Space holds the button does not start
    // a mouse press.
    if (event->button() != Qt::LeftButton || m_tracking != Tracking::None) {
        event->ignore();
        return;
    }
    // Qt's implicit grab brings every move and the release of this press here.
    m_tracking = Tracking::Mouse;
    setMouseOver(true);
    setDown(true);
}

// The second press of a double click is an ordinary press.
void TVrDemoButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    mousePressEvent(event);
}

void TVrDemoButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_tracking != Tracking::Mouse)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    setMouseOver(inside);
    setDown(inside);
}

void TVrDemoButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_tracking != Tracking::Mouse) {
        event->ignore();
        return;
    }
    // Tracking ends before the click, so the button is idle if a clicked slot runs a nested event
    // loop.
    stopTracking();
    const bool inside = rect().contains(event->position().toPoint());
    setMouseOver(inside);
    // m_down is already false when the pointer was outside at the last move, so such a release
    // gives no click.
    if (m_down) {
        setDown(false);
        Click();
    }
}

void TVrDemoButton::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (event->isAutoRepeat() || m_spaceHeld)
            return;
        m_spaceHeld = true;
        // With a modifier held, Space only marks the key as held and does not press the button.
        if (m_tracking == Tracking::None && !event->modifiers()) {
            // A window that is no popup cannot take the pointer on every platform (Wayland), so
            // the button watches the moves over all of the program's windows instead.
            m_tracking = Tracking::Key;
            qApp->installEventFilter(this);
            setDown(true);
        }
        return;
    case Qt::Key_Return:
    // Return and Enter are taken here and do nothing, so they do not reach the form.
    case Qt::Key_Enter:
        return;
    default:
        // Arrow keys and the rest go to the form.
        event->ignore();
        return;
    }
}

void TVrDemoButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    m_spaceHeld = false;
    // A Space release during a mouse press, or after a modified Space, clicks nothing.
    if (m_tracking != Tracking::Key)
        return;
    stopTracking();
    setDown(false);
    Click();
}

void TVrDemoButton::focusInEvent(QFocusEvent *)
{
    repaint();
}

void TVrDemoButton::focusOutEvent(QFocusEvent *)
{
    // Losing focus cancels a Space press without a click; a mouse press keeps going.
    m_spaceHeld = false;
    if (m_tracking == Tracking::Key) {
        stopTracking();
        setDown(false);
    }
    repaint();
}

// Moving the mouse away while Space holds the button lets it go without a click.
bool TVrDemoButton::eventFilter(QObject *watched, QEvent *event)
{
    // Only moves delivered to window objects are tested, and their global position is mapped into
    // this button's coordinates.
    if (event->type() == QEvent::MouseMove && watched->isWindowType()) {
        const QPointF global = static_cast<QMouseEvent *>(event)->globalPosition();
        if (!rect().contains(mapFromGlobal(global).toPoint())) {
            stopTracking();
            setDown(false);
        }
    }
    // The move is never consumed; it still reaches its target.
    return QWidget::eventFilter(watched, event);
}
