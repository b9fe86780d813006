/*
 * Tests a custom push button by driving it with synthetic mouse, key and accessibility input, then
 * checking its signals, state and grabbed pixels. Each test gets a fresh top-level window from
 * init. The button sits in it at (20, 30), 169×49, and init records the palette colours the pixel
 * checks compare against. Pixel tests grab the button as an RGB32 image and look for exact
 * colours: an outline, light and dark bevel rings, the face, and caption ink that is black with
 * the pointer away and red with it over. The pointer position carries over between tests and rows.
 */
#include "TVrDemoButton.h"
#include "TestMain.h"

#include <QAccessible>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class tst_TVrDemoButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frame_data();
    void frame();
    void caption_data();
    void caption();
    void heldDownMovesCaption();

    void mouse_data();
    void mouse();
    void releaseRedrawsRaisedBeforeClick();
    void doubleClickIsTwoClicks();
    void pressKeepsFocus();
    void space_data();
    void space();
    void hover();
    void accessible_data();
    void accessible();
    void pressAction();

private:
    QImage grabbed() const
    {
        // Converting to RGB32 makes pixel() return values that compare directly with qRgb and
        // QColor::rgb, whatever format the grab came in.
        return m_button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect captionBounds(const QImage &image, QRgb ink) const;

    // The window owns the button as its child, so m_button dangles after cleanup until the next
    // init sets it again.
    std::unique_ptr<QWidget> m_window;
    TVrDemoButton *m_button = nullptr;
    // Palette colours read in init. frame expects Light on the top-left bevel and Dark on the
    // bottom-right while raised, and the two swapped while held down.
    QColor m_face;
    QColor m_light;
    QColor m_shadow;
};

void tst_TVrDemoButton::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 200);
    m_button = new TVrDemoButton(m_window.get());
    // Button coordinates 0..168 by 0..48 are inside. mouse_data uses (168, 48) as the edge and
    // (169, 48) as just outside.
    m_button->setGeometry(20, 30, 169, 49);
    m_button->setCaption(QStringLiteral("open effects.fxp"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_face = m_button->palette().color(QPalette::Button);
    m_light = m_button->palette().color(QPalette::Light);
    m_shadow = m_button->palette().color(QPalette::Dark);
    // The bevel checks can tell raised from held down only if these two colours differ.
    QCOMPARE_NE(m_light, m_shadow);
}

void tst_TVrDemoButton::cleanup()
{
    m_window.reset();
}

// Scans from 3 pixels in from each edge, so the outline and both bevel rings never count as
// caption. Uniting 1×1 rects grows the result to cover every matching pixel. If no pixel matches,
// the result is an empty QRect.
QRect tst_TVrDemoButton::captionBounds(const QImage &image, QRgb ink) const
{
    QRect bounds;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            if (image.pixel(x, y) == ink)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

void tst_TVrDemoButton::frame_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("focused");
    QTest::newRow("raised") << false << false;
    QTest::newRow("held down") << true << false;
    QTest::newRow("raised, focused") << false << true;
    QTest::newRow("held down, focused") << true << true;
}

// Outline, two bevel rings with their corner pixels, and the face, pixel by pixel.
void tst_TVrDemoButton::frame()
{
    QFETCH(bool, down);
    QFETCH(bool, focused);
    if (focused) {
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_button->setFocus();
        QVERIFY(m_button->hasFocus());
    }
    // A press at (5, 5) holds the button down during the grab. The matching release at the end
    // keeps the next row from starting with it held.
    if (down)
        QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(5, 5));

    const QImage image = grabbed();
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    // Focus changes only the outline colour: blue instead of black.
    const QRgb outline = focused ? qRgb(0, 0, 255) : qRgb(0, 0, 0);
    // The four corners, plus one point along each edge at x 80 or y 20.
    for (const QPoint p : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
                           QPoint(80, 0), QPoint(0, 20), QPoint(80, bottom), QPoint(right, 20)})
        QCOMPARE(image.pixel(p), outline);

    const QRgb topLeft = (down ? m_shadow : m_light).rgb();
    const QRgb bottomRight = (down ? m_light : m_shadow).rgb();
    // Rings 1 and 2 lie just inside the outline. The top-right and bottom-left corners take the
    // bottom-right colour. With right = 168 and bottom = 48, ring 1 checks (167, 1) and (1, 47)
    // against bottomRight.
    for (int ring = 1; ring <= 2; ++ring) {
        const int r = right - ring;
        const int b = bottom - ring;
        QCOMPARE(image.pixel(ring, ring), topLeft);
        QCOMPARE(image.pixel(80, ring), topLeft);
        QCOMPARE(image.pixel(ring, 20), topLeft);
        QCOMPARE(image.pixel(r, ring), bottomRight);
        QCOMPARE(image.pixel(ring, b), bottomRight);
        QCOMPARE(image.pixel(r, b), bottomRight);
        QCOMPARE(image.pixel(80, b), bottomRight);
        QCOMPARE(image.pixel(r, 20), bottomRight);
    }
    // Pixel 4 in from each edge must already be plain face colour.
    QCOMPARE(image.pixel(4, 4), m_face.rgb());
    QCOMPARE(image.pixel(right - 4, bottom - 4), m_face.rgb());

    if (down)
        QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(5, 5));
}

void tst_TVrDemoButton::caption_data()
{
    QTest::addColumn<bool>("over");
    QTest::addColumn<QRgb>("ink");
    QTest::addColumn<QRgb>("absent");
    QTest::newRow("pointer away") << false << qRgb(0, 0, 0) << qRgb(255, 0, 0);
    QTest::newRow("pointer over") << true << qRgb(255, 0, 0) << qRgb(0, 0, 0);
}

void tst_TVrDemoButton::caption()
{
    QFETCH(bool, over);
    QFETCH(QRgb, ink);
    QFETCH(QRgb, absent);
    // These are window coordinates: (100, 50) falls on the button spanning (20, 30)–(188, 78), and
    // (250, 150) misses it. QTRY waits because hover arrives through later enter and leave events.
    QTest::mouseMove(m_window.get(), over ? QPoint(100, 50) : QPoint(250, 150));
    QTRY_COMPARE(m_button->isMouseOver(), over);

    const QImage image = grabbed();
    const QRect bounds = captionBounds(image, ink);
    QVERIFY(!bounds.isEmpty());
    QVERIFY(captionBounds(image, absent).isEmpty());
    // Centred inside the bevel.
    const QRect inner = image.rect().adjusted(3, 3, -3, -3);
    QVERIFY(std::abs((bounds.center() - inner.center()).x()) <= 2);
    QVERIFY(std::abs((bounds.center() - inner.center()).y()) <= 3);
}

void tst_TVrDemoButton::heldDownMovesCaption()
{
    // Hovering first makes the caption red, so both grabs search for the same ink.
    QTest::mouseMove(m_button, QPoint(5, 5));
    const QRect up = captionBounds(grabbed(), qRgb(255, 0, 0));
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(m_button->isDown());
    const QRect down = captionBounds(grabbed(), qRgb(255, 0, 0));
    QVERIFY(!up.isEmpty());
    // Held down, the caption moves exactly one pixel right and one pixel down.
    QCOMPARE(down, up.translated(1, 1));
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(5, 5));
}

void tst_TVrDemoButton::mouse_data()
{
    // Pointer positions in button coordinates, visited while the button is held.
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QList<QPoint>>("path");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("downBeforeRelease");

    const QPoint inside(60, 20);
    // x 250 is past the 169-pixel width.
    const QPoint outside(250, 20);
    QTest::newRow("release inside") << Qt::LeftButton << QList<QPoint> {inside} << 1 << true;
    // Dragging out lets the button up, so the release outside gives no click. Dragging back
    // presses it again.
    QTest::newRow("dragged out") << Qt::LeftButton << QList<QPoint> {inside, outside} << 0 << false;
    QTest::newRow("dragged out and back")
        << Qt::LeftButton << QList<QPoint> {inside, outside, inside} << 1 << true;
    QTest::newRow("released on the edge")
        << Qt::LeftButton << QList<QPoint> {inside, QPoint(168, 48)} << 1 << true;
    QTest::newRow("just outside") << Qt::LeftButton << QList<QPoint> {inside, QPoint(169, 48)} << 0
                                  << false;
    // Only the left button presses it.
    QTest::newRow("right button") << Qt::RightButton << QList<QPoint> {inside} << 0 << false;
    QTest::newRow("middle button") << Qt::MiddleButton << QList<QPoint> {inside} << 0 << false;
}

void tst_TVrDemoButton::mouse()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(QList<QPoint>, path);
    QFETCH(int, clicks);
    QFETCH(bool, downBeforeRelease);

    QSignalSpy clicked(m_button, &TVrDemoButton::clicked);
    QTest::mousePress(m_button, button, {}, path.first());
    QCOMPARE(m_button->isDown(), button == Qt::LeftButton);
    // Qt's implicit grab brings the moves and the release; a grab of its own would be refused,
    // with a warning, where windows other than popups cannot take the pointer (Wayland).
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    for (const QPoint p : path)
        QTest::mouseMove(m_button, p);
    QCOMPARE(m_button->isDown(), downBeforeRelease);
    // With the left button, hovering while held matches being down. With other buttons, the path
    // ends inside, so the button counts as under the pointer.
    QCOMPARE(m_button->isMouseOver(), button != Qt::LeftButton || downBeforeRelease);
    QTest::mouseRelease(m_button, button, {}, path.last());
    QCOMPARE(clicked.count(), clicks);
    // Whichever mouse button was used, the button is never left down after the release.
    QVERIFY(!m_button->isDown());
}

void tst_TVrDemoButton::releaseRedrawsRaisedBeforeClick()
{
    // Starting from the opposite values makes a missing clicked signal fail the checks.
    bool downAtClick = true;
    bool overAtClick = false;
    QImage atClick;
    connect(m_button, &TVrDemoButton::clicked, this, [&] {
        downAtClick = m_button->isDown();
        overAtClick = m_button->isMouseOver();
        // Grabbing inside the slot shows what was painted by the time clicked is emitted. Pixel
        // (1, 1) in Light means raised, and red ink means still hovered.
        atClick = grabbed();
    });
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(60, 20));
    QVERIFY(!downAtClick);
    QVERIFY(overAtClick);
    QCOMPARE(atClick.pixel(1, 1), m_light.rgb());
    QVERIFY(!captionBounds(atClick, qRgb(255, 0, 0)).isEmpty());
}

// A double click arrives as press, release, double click, release.
void tst_TVrDemoButton::doubleClickIsTwoClicks()
{
    QSignalSpy clicked(m_button, &TVrDemoButton::clicked);
    const QPointF at(60, 20);
    const QPointF global = m_button->mapToGlobal(at);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Events are sent directly so they arrive exactly in this order. A release carries no held
        // buttons, while the double-click event counts as a second press.
        const Qt::MouseButtons buttons
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_button, &event);
    }
    QCOMPARE(clicked.count(), 2);
}

void tst_TVrDemoButton::pressKeepsFocus()
{
    auto *other = new QWidget(m_window.get());
    other->setFocusPolicy(Qt::StrongFocus);
    // Placed at window x 200, clear of the button.
    other->setGeometry(200, 0, 10, 10);
    other->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    other->setFocus();
    QTest::mouseClick(m_button, Qt::LeftButton, {}, QPoint(60, 20));
    QVERIFY(other->hasFocus());
    // A click must leave focus where it was, and Tab must never reach the button.
    QCOMPARE(m_button->focusPolicy() & Qt::TabFocus, 0);
}

void tst_TVrDemoButton::space_data()
{
    QTest::addColumn<QPoint>("moveTo");
    // Wayland repeats a held key as a release and a press, both marked as repeats; X11, as the
    // program asks it, as a press alone that says nothing.
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<int>("clicks");
    // The null QPoint() means the pointer does not move while the key is held.
    QTest::newRow("no move, Wayland") << QPoint() << true << 1;
    QTest::newRow("no move, X11") << QPoint() << false << 1;
    QTest::newRow("mouse moved inside") << QPoint(60, 20) << true << 1;
    QTest::newRow("mouse moved outside, Wayland") << QPoint(250, 20) << true << 0;
    QTest::newRow("mouse moved outside, X11") << QPoint(250, 20) << false << 0;
}

void tst_TVrDemoButton::space()
{
    QFETCH(QPoint, moveTo);
    QFETCH(bool, wayland);
    QFETCH(int, clicks);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_button->setFocus();
    // From where the last row left the pointer, a move to the same point would be no move.
    QTest::mouseMove(m_button);
    QSignalSpy clicked(m_button, &TVrDemoButton::clicked);

    QTest::keyPress(m_button, Qt::Key_Space);
    QVERIFY(m_button->isDown());
    // The key holds the button down without grabbing the mouse.
    QCOMPARE(QWidget::mouseGrabber(), nullptr);
    if (!moveTo.isNull())
        QTest::mouseMove(m_button, moveTo);
    // While the key is held, the pointer leaving the button lets it up. For (250, 20), outside the
    // 169×49 rect, down is false, so the key release gives no click.
    const bool down = moveTo.isNull() || m_button->rect().contains(moveTo);
    QCOMPARE(m_button->isDown(), down);
    // Holding the key down repeats it; that neither lets the button go nor presses it again.
    if (wayland)
        QTest::simulateEvent(m_button, false, Qt::Key_Space, {}, QStringLiteral(" "), true);
    // The last argument marks the press as a repeat on Wayland only, matching the data comment.
    QTest::simulateEvent(m_button, true, Qt::Key_Space, {}, QStringLiteral(" "), wayland);
    QCOMPARE(m_button->isDown(), down);
    QCOMPARE(clicked.count(), 0);
    // Only the real release clicks, and only once, provided the button was still down.
    QTest::keyRelease(m_button, Qt::Key_Space);
    QCOMPARE(clicked.count(), clicks);
    QVERIFY(!m_button->isDown());

    // Return and Enter never click it.
    QTest::keyClick(m_button, Qt::Key_Return);
    QTest::keyClick(m_button, Qt::Key_Enter);
    QCOMPARE(clicked.count(), clicks);
}

void tst_TVrDemoButton::hover()
{
    // Starting away from the button means each later move crosses its edge.
    QTest::mouseMove(m_window.get(), QPoint(250, 150));
    QTRY_VERIFY(!m_button->isMouseOver());
    QTest::mouseMove(m_window.get(), QPoint(100, 50));
    QTRY_VERIFY(m_button->isMouseOver());
    QTest::mouseMove(m_window.get(), QPoint(250, 150));
    QTRY_VERIFY(!m_button->isMouseOver());
}

void tst_TVrDemoButton::accessible_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << u"open effects.fxp"_s << u"open effects.fxp"_s;
    // "&" marks the mnemonic and shows nothing, "&&" shows "&".
    QTest::newRow("mnemonic") << u"&Save && go&"_s << u"Save & go"_s;
}

// A push button named by its caption, focusable, focused and pressed as it is.
void tst_TVrDemoButton::accessible()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);

    m_button->setCaption(caption);
    // The interface is queried once and read again after each change, so every state check sees
    // the current values.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(m_button);
    QVERIFY(interface);
    QCOMPARE(interface->role(), QAccessible::Button);
    QCOMPARE(interface->text(QAccessible::Name), name);
    QVERIFY(interface->state().focusable);
    QVERIFY(!interface->state().focused);
    QVERIFY(!interface->state().pressed);

    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_button->setFocus();
    QVERIFY(interface->state().focused);
    // The pressed state follows the space key, not the pointer.
    QTest::keyPress(m_button, Qt::Key_Space);
    QVERIFY(interface->state().pressed);
    QTest::keyRelease(m_button, Qt::Key_Space);
    QVERIFY(!interface->state().pressed);
    // The pointer over it changes nothing a reader is told.
    QTest::mouseMove(m_window.get(), QPoint(100, 50));
    QTRY_VERIFY(m_button->isMouseOver());
    QCOMPARE(interface->text(QAccessible::Name), name);
    QVERIFY(!interface->state().pressed);
}

// The one action clicks the button, once the reader's call has returned.
void tst_TVrDemoButton::pressAction()
{
    QAccessibleActionInterface *action
        = QAccessible::queryAccessibleInterface(m_button)->actionInterface();
    QVERIFY(action);
    QCOMPARE(action->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
    QSignalSpy clicked(m_button, &TVrDemoButton::clicked);
    // No click happens during the call. It comes from the event loop, which QTRY runs.
    action->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.count(), 0);
    QTRY_COMPARE(clicked.count(), 1);
    // Once disabled, the button ignores the action even after pending events are processed.
    m_button->setEnabled(false);
    action->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), 1);

    // Nor behind a modal window, as a mouse click would not, though the first of two presses
    // opened it after both came.
    m_button->setEnabled(true);
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    // The first click shows an application-modal dialog. Both actions are queued before it
    // appears, and the second must not click behind it, so the count stays at 2.
    connect(m_button, &TVrDemoButton::clicked, &modal, &QDialog::show);
    action->doAction(QAccessibleActionInterface::pressAction());
    action->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(modal.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), 2);
    modal.hide();
    // With the dialog hidden, the action clicks again.
    action->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(clicked.count(), 3);
}

// The .moc include supplies the meta-object code for the Q_OBJECT class declared in this file.
QUILLBOX_TEST_MAIN(tst_TVrDemoButton)
#include "tst_tvrdemobutton.moc"
