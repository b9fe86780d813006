/*
 * Draws a title bar for a window with its own frame. The bar is filled with the highlight colour
 * while the window is active and with Mid otherwise, and it centres the elided title between two
 * equal side margins. A left press starts a system move. The bar watches its window through an
 * event filter. On each resize it lays itself across the top inside the outline and pins the close
 * button to the right. On a title or activation change it repaints, and it recolours the button's
 * cross to match the title.
 */
#include "DialogTitleBar.h"

#include <QEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

// Between the bar's edges, the close button and the title.
constexpr int Padding = 4;

} // namespace

DialogTitleBar::DialogTitleBar(QWidget *window) : QWidget(window), m_close(new QToolButton(this))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    // A cross in the title's own colour; the style's close icon is dark on every bar.
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setToolTip(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    connect(m_close, &QToolButton::clicked, window, &QWidget::close);
    window->installEventFilter(this);
}

// The bar of the active window takes the colours of a selection.
QPalette::ColorRole DialogTitleBar::titleRole() const
{
    return window()->isActiveWindow() ? QPalette::HighlightedText : QPalette::WindowText;
}

int DialogTitleBar::sideWidth() const
{
    return m_close->sizeHint().width() + 2 * Padding;
}

int DialogTitleBar::windowWidthForTitle() const
{
    // The left margin equals the right so the title stays centred. For example, a 100-pixel title
    // with a 20-pixel button gives sides of 28, so the width is 100 + 56 + 2 = 158.
    return fontMetrics().horizontalAdvance(window()->windowTitle()) + 2 * sideWidth() + 2 * Outline;
}

QSize DialogTitleBar::sizeHint() const
{
    const int content = std::max(fontMetrics().height(), m_close->sizeHint().height());
    return {windowWidthForTitle() - 2 * Outline, content + 2 * Padding};
}

void DialogTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    painter.fillRect(
        rect(), colours.color(window()->isActiveWindow() ? QPalette::Highlight : QPalette::Mid));
    painter.setPen(colours.color(titleRole()));
    const QRect title = rect().adjusted(sideWidth(), 0, -sideWidth(), 0);
    painter.drawText(
        title, Qt::AlignCenter | Qt::TextSingleLine,
        fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight, title.width()));
}

void DialogTitleBar::mousePressEvent(QMouseEvent *event)
{
    QWindow *handle = window()->windowHandle();
    if (event->button() == Qt::LeftButton && handle)
        handle->startSystemMove();
}

bool DialogTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        setGeometry(Outline, Outline, window()->width() - 2 * Outline, sizeHint().height());
        const QSize button = m_close->sizeHint();
        // This centres the button vertically. For example, a 28-pixel bar and a 20-pixel button
        // put the button at y 4.
        m_close->setGeometry(width() - Padding - button.width(), (height() - button.height()) / 2,
                             button.width(), button.height());
        break;
    }
    case QEvent::WindowTitleChange:
        update();
        break;
    case QEvent::ActivationChange: {
        QPalette colours = m_close->palette();
        colours.setColor(QPalette::ButtonText, palette().color(titleRole()));
        m_close->setPalette(colours);
        update();
        break;
    }
    default:
        break;
    }
    // The event is never consumed, so the window still handles its own resize, title and
    // activation events.
    return QWidget::eventFilter(watched, event);
}
