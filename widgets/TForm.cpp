/*
 * Places a form's controls at fixed client positions and fits them to the screen. A subclass
 * parents its controls to the client widget(), then calls Loaded(). Loaded() records the outer
 * size, turns point sizes into pixels at 96 dpi, chains the tab order from the TabOrder property,
 * scales for the screen and sizes the client to its controls. The window is centred once on first
 * show, then shrunk by its frame once the frame is known.
 */
#include "TForm.h"

#include "PaletteColor.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace {

// A control is listed by controls() only if it carries this dynamic property; its int value orders
// the list.
const char TabOrderProperty[] = "TabOrder";

void toDesignPixels(QWidget *widget)
{
    widget->setFont(TForm::atDesignDensity(widget->font()));
}

} // namespace

TForm::TForm(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(8);
        // The content follows the thumb once it is let go, not while it is dragged.
        bar->setTracking(false);
    }
}

QColor TForm::color() const
{
    return viewport()->palette().color(QPalette::Window);
}

void TForm::setColor(const QColor &color)
{
    setPaletteColors(viewport(), {{QPalette::Window, color}});
    viewport()->setAutoFillBackground(true);
}

void TForm::Close()
{
    close();
}

QFont TForm::atDesignDensity(QFont font)
{
    // A font already given in pixels has pointSize() -1 and is kept as it is. Example: 8 points
    // gives MulDiv(8, 96, 72) = 11 pixels (10.67 rounded).
    if (font.pointSize() > 0)
        font.setPixelSize(MulDiv(font.pointSize(), DesignDensity, 72));
    return font;
}

int TForm::MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(static_cast<long long>(denominator)) / 2;
    // Half the divisor is added in the result's sign before the truncating division. Example:
    // MulDiv(5, 3, 2) is (15 + 1) / 2 = 8, and MulDiv(-5, 3, 2) is (-15 - 1) / 2 = -8.
    const long long rounded = (product < 0) == (denominator < 0) ? product + half : product - half;
    return static_cast<int>(rounded / denominator);
}

QList<QWidget *> TForm::controls() const
{
    QList<QWidget *> result;
    if (!widget())
        return result;
    for (QWidget *child : widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->property(TabOrderProperty).isValid())
            result.append(child);
    }
    std::stable_sort(result.begin(), result.end(), [](QWidget *a, QWidget *b) {
        return a->property(TabOrderProperty).toInt() < b->property(TabOrderProperty).toInt();
    });
    return result;
}

void TForm::SelectNext(QWidget *current, bool forward, bool tabStopsOnly)
{
    QList<QWidget *> candidates = controls();
    // The owner is the control that is or contains current, so focus inside a compound control
    // counts as on it. With no owner, start is -1: forward begins at the first control, backward
    // at the last.
    const auto owner = std::find_if(candidates.cbegin(), candidates.cend(), [current](QWidget *c) {
        return c == current || c->isAncestorOf(current);
    });
    const qsizetype start = owner == candidates.cend() ? -1 : owner - candidates.cbegin();
    const qsizetype count = candidates.size();
    for (qsizetype step = 1; step <= count; ++step) {
        // The double modulo keeps negative indexes in range: with 5 controls and start 0, stepping
        // back gives (-1 % 5 + 5) % 5 = 4. The last step returns to start itself; with no controls
        // the loop does not run.
        const qsizetype index = ((forward ? start + step : start - step) % count + count) % count;
        QWidget *candidate = candidates.at(index);
        if (!candidate->isVisible() || !candidate->isEnabled())
            continue;
        if (tabStopsOnly && !(candidate->focusPolicy() & Qt::TabFocus))
            continue;
        candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // As Tab does: a control that has the focus is one the user can see.
        ensureWidgetVisible(candidate);
        return;
    }
}

void TForm::Loaded()
{
    // Taken before any scaling: the size the subclass set is the window's outer size, used later
    // by placeOnDesktop and fitOuterSize.
    m_outerSize = size();
    toDesignPixels(this);
    const QList<QWidget *> all
        = widget() ? widget()->findChildren<QWidget *>() : QList<QWidget *>();
    for (QWidget *child : all) {
        if (child->testAttribute(Qt::WA_SetFont))
            toDesignPixels(child);
    }

    QWidget *previous = nullptr;
    for (QWidget *control : controls()) {
        if (!(control->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            setTabOrder(previous, control);
        previous = control;
    }

    ensurePolished();
    ScaleForDensity(qRound(screen()->logicalDotsPerInchY()));
    updateClientExtent();
}

void TForm::ScaleForDensity(int density)
{
    if (density == DesignDensity)
        return;
    QFont windowFont = font();
    windowFont.setPixelSize(MulDiv(windowFont.pixelSize(), density, DesignDensity));
    setFont(windowFont);
    const int height = QFontMetrics(windowFont).height();
    // Geometry follows the measured line height of the scaled font, so the layout fits the font
    // this system has; a height of 13 leaves it unchanged.
    if (height == DesignLineHeight || !widget())
        return;

    for (QWidget *control : widget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QRect r = control->geometry();
        // Both edges are scaled and the size is taken between them, so touching controls still
        // touch. Example with height 16: left 10 and width 75 give 12 and MulDiv(85, 16, 13) - 12
        // = 93.
        const int left = MulDiv(r.left(), height, DesignLineHeight);
        const int top = MulDiv(r.top(), height, DesignLineHeight);
        control->setGeometry(left, top,
                             MulDiv(r.left() + r.width(), height, DesignLineHeight) - left,
                             MulDiv(r.top() + r.height(), height, DesignLineHeight) - top);
        if (control->testAttribute(Qt::WA_SetFont)) {
            QFont font = control->font();
            // An own font goes back to points, scales by line height, and returns to pixels.
            // Example at 120 dpi, height 16, 14 pixels: 8 points, then 10, then MulDiv(10, 120,
            // 72) = 17 pixels.
            const int points = MulDiv(font.pixelSize(), 72, density);
            font.setPixelSize(MulDiv(MulDiv(points, height, DesignLineHeight), density, 72));
            control->setFont(font);
        }
    }
    updateClientExtent();
}

void TForm::updateClientExtent()
{
    QWidget *client = widget();
    if (!client)
        return;
    QRect extent;
    for (QWidget *control : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden())
            extent |= control->geometry();
    }
    // QRect's right and bottom are inclusive, hence + 1; with no shown control the null rect
    // yields 0 by 0.
    client->resize(std::max(0, extent.right() + 1), std::max(0, extent.bottom() + 1));
}

void TForm::setVisible(bool visible)
{
    if (visible && !m_placed && isWindow())
        placeOnDesktop();
    QScrollArea::setVisible(visible);
}

// Centred on the virtual desktop, counted from the primary monitor's corner, once.
void TForm::placeOnDesktop()
{
    m_placed = true;
    if (m_outerSize.isEmpty())
        m_outerSize = size();
    const QRect desktop = screen()->virtualGeometry();
    const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
    // Clamped at zero, so a window larger than the desktop starts at its corner. Example:
    // 1920x1080 and 800x600 give an offset of (560, 240).
    move(origin.x() + std::max(0, (desktop.width() - m_outerSize.width()) / 2),
         origin.y() + std::max(0, (desktop.height() - m_outerSize.height()) / 2));
}

// The outer size includes the frame, which is known only once a window manager has framed
// the window; without one, the client takes the whole size.
void TForm::fitOuterSize()
{
    if (m_outerSizeFitted || !isVisible() || windowState() != Qt::WindowNoState)
        return;
    const QMargins frame = windowHandle()->frameMargins();
    // No margins reported yet; the next Move, Resize or activation tries again.
    if (frame.isNull())
        return;
    m_outerSizeFitted = true;
    // Example: 800x600 with margins 4, 30, 4, 4 leaves a client of 792x566.
    resize(m_outerSize.shrunkBy(frame));
}

bool TForm::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        fitOuterSize();
        break;
    default:
        break;
    }
    return QScrollArea::event(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (Application && Application->mainForm() == this)
        Application->Terminate();
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys that no control took walk through all controls, tab stops or not.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (QWidget *focus = focusWidget()) {
            const bool forward = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
            SelectNext(focus, forward, false);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    // Not QScrollArea's handler: keys never scroll the form.
    QWidget::keyPressEvent(event);
}
