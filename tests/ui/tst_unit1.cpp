/*
 * Checks the main window's looks and behaviour apart from its commands: title, icon, fonts and
 * colours, each control's place, text and tab order, what a screen reader sees, scroll bars when
 * the window is smaller than the form, keyboard focus moves, scaling for screen density and the
 * text area's file round trip. init builds and shows a new TForm1 and waits until its outer size
 * is 723 by 509, and cleanup deletes it, so no window state passes between tests. control() finds
 * controls by object name, so each name in the data tables must match a child of the window.
 */
#include "ModalWatcher.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Unit1.h"

#include <QAccessible>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <QtMath>

#include <memory>

using namespace Qt::StringLiterals;

class tst_Unit1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void accessible_data();
    void accessible();
    void labelFitsItsCaption();
    void resizingMovesNoControl();
    void scrollBars_data();
    void scrollBars();
    void firstFocusIsMemo();
    void keyboard_data();
    void keyboard();
    void focusScrollsIntoView_data();
    void focusScrollsIntoView();
    void selectionDragLeavesCaptionBlack();
    void density_data();
    void density();
    void memoRoundTrip();

private:
    // Searches all descendants by object name and returns null when none matches, which controls
    // and accessible check with QVERIFY.
    QWidget *control(const QString &name) const { return m_form->findChild<QWidget *>(name); }

    std::unique_ptr<TForm1> m_form;
};

void tst_Unit1::init()
{
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // QTRY_COMPARE retries for a while, so a frame size the platform reports late still passes.
    QTRY_COMPARE(m_form->frameGeometry().size(), QSize(723, 509));
}

void tst_Unit1::cleanup()
{
    m_form.reset();
}

void tst_Unit1::window()
{
    QCOMPARE(m_form->windowTitle(), u"Effects.fxp   By Dunmere Ivrel (IVREL,SKARBOLT)"_s);
    // The outer size counts the frame that the platform reports.
    QCOMPARE(m_form->frameGeometry().size(), QSize(723, 509));
    const QRect desktop = m_form->screen()->virtualGeometry();
    // Centred on the whole virtual desktop: a 1920 by 1080 desktop puts the frame at (598, 285),
    // the halves rounding down.
    QCOMPARE(m_form->frameGeometry().topLeft(),
             QPoint((desktop.width() - 723) / 2, (desktop.height() - 509) / 2));
    const QImage drawn = QImage(QStringLiteral(QUILLBOX_UI_SOURCE_DIR "/icons/Form1.xpm"), "XPM")
                             .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    // Both sides are converted to ARGB32 so the icon compares by pixel with the drawing.
    QCOMPARE(m_form->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
             drawn);
    QCOMPARE(m_form->font().family(), u"MS Sans Serif"_s);
    QCOMPARE(m_form->font().pixelSize(), 11);
    QCOMPARE(m_form->color(), QColor(Qt::black));
    // A point clear of every control, right of the buttons' edge at 689, so it shows the window's
    // own background colour.
    QCOMPARE(m_form->viewport()->grab().toImage().pixelColor(700, 500), QColor(Qt::black));

    // Placed once: shown again, it stays where it was moved to.
    m_form->move(10, 20);
    m_form->hide();
    m_form->show();
    QCOMPARE(m_form->frameGeometry().topLeft(), QPoint(10, 20));
}

// Geometry is relative to the parent at design density; tabOrder comes from each control's
// TabOrder property, numbered from 0.
void tst_Unit1::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tabOrder");

    QTest::newRow("Memo1") << u"Memo1"_s << QRect(0, 0, 489, 465) << QString() << 0;
    QTest::newRow("VrDemoButton1")
        << u"VrDemoButton1"_s << QRect(520, 256, 169, 49) << u"open effects.fxp"_s << 1;
    QTest::newRow("VrDemoButton3")
        << u"VrDemoButton3"_s << QRect(520, 416, 169, 41) << u"Close Programm"_s << 2;
    QTest::newRow("VrDemoButton4")
        << u"VrDemoButton4"_s << QRect(520, 336, 169, 49) << u"Save as ..."_s << 3;
    QTest::newRow("Button1") << u"Button1"_s << QRect(552, 144, 97, 65) << u"info"_s << 4;
}

void tst_Unit1::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, tabOrder);

    QWidget *widget = control(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->property("TabOrder").toInt(), tabOrder);
    // The two button kinds are told apart by qobject_cast; a widget of neither kind must be Memo1.
    if (auto *hover = qobject_cast<TVrDemoButton *>(widget)) {
        QCOMPARE(hover->caption(), text);
        for (const QFont &font : {hover->fontEnter(), hover->fontLeave()}) {
            QCOMPARE(font.family(), u"Arial"_s);
            QCOMPARE(font.pixelSize(), 16);
            QVERIFY(font.bold());
        }
        QCOMPARE(hover->fontEnterColor(), QColor(Qt::red));
        QCOMPARE(hover->fontLeaveColor(), QColor(Qt::black));
        // The background follows the application palette's button colour, so it changes with the
        // platform theme.
        QCOMPARE(hover->color(), QApplication::palette().color(QPalette::Button));
        QCOMPARE(hover->focusPolicy(), Qt::NoFocus);
    } else if (auto *button = qobject_cast<TButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->font(), m_form->font());
        QVERIFY(!button->isDefault());
        // Unlike the hover buttons, the info button takes the focus by Tab.
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
    } else {
        QCOMPARE(widget, m_form->Memo1);
        QCOMPARE(m_form->Memo1->toPlainText(), text);
        QCOMPARE(m_form->Memo1->font().pixelSize(), 11);
        QVERIFY(m_form->Memo1->font().bold());
        QCOMPARE(m_form->Memo1->color(), QColor(Qt::black));
        QCOMPARE(m_form->Memo1->fontColor(), QColor(Qt::red));
        QCOMPARE(m_form->Memo1->frameShape(), QFrame::NoFrame);
    }
}

// A screen reader finds the window and each control by its role and name.
void tst_Unit1::accessible_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("text");

    QTest::newRow("window") << QString() << QAccessible::Window
                            << u"Effects.fxp   By Dunmere Ivrel (IVREL,SKARBOLT)"_s;
    QTest::newRow("Label1") << u"Label1"_s << QAccessible::StaticText
                            << u"By DunmereIvrel the Skarbolt"_s;
    QTest::newRow("Memo1") << u"Memo1"_s << QAccessible::EditableText << QString();
    QTest::newRow("VrDemoButton1")
        << u"VrDemoButton1"_s << QAccessible::Button << u"open effects.fxp"_s;
    QTest::newRow("VrDemoButton3")
        << u"VrDemoButton3"_s << QAccessible::Button << u"Close Programm"_s;
    QTest::newRow("VrDemoButton4") << u"VrDemoButton4"_s << QAccessible::Button << u"Save as ..."_s;
    QTest::newRow("Button1") << u"Button1"_s << QAccessible::Button << u"info"_s;
}

void tst_Unit1::accessible()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, text);

    // An empty name stands for the window itself.
    QObject *object = name.isEmpty() ? m_form.get() : control(name);
    QVERIFY(object);
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    QVERIFY(interface);
    QCOMPARE(interface->role(), role);
    QCOMPARE(interface->text(QAccessible::Name), text);
}

void tst_Unit1::labelFitsItsCaption()
{
    TLabel *label = m_form->Label1;
    QCOMPARE(label->text(), u"By DunmereIvrel the Skarbolt"_s);
    QCOMPARE(label->font().pixelSize(), 13);
    QVERIFY(label->font().bold());
    QCOMPARE(label->fontColor(), QColor(Qt::red));
    QCOMPARE(label->pos(), QPoint(504, 16));
    const QFontMetricsF metrics(label->font());
    // The width is the text's advance rounded up, with one pixel of slack: an advance of 180.3
    // allows 181 or 182.
    const int textWidth = qCeil(metrics.horizontalAdvance(label->text()));
    QVERIFY(label->width() >= textWidth && label->width() <= textWidth + 1);
    // The height is one line of the label's font, rounded up.
    QCOMPARE(label->height(), qCeil(metrics.height()));
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void tst_Unit1::resizingMovesNoControl()
{
    // Where each control sits in the window.
    const auto places = [this] {
        QList<QRect> rects;
        // Positions are mapped into window coordinates, so a control moved by a layout or by
        // centring the form would show up.
        for (QWidget *widget : m_form->controls())
            rects.append(QRect(widget->mapTo(m_form.get(), QPoint()), widget->size()));
        return rects;
    };
    const QList<QRect> before = places();
    const QSize designSize = m_form->size();
    m_form->showMaximized();
    // Maximizing can take effect later, so the larger size is waited for.
    QTRY_VERIFY(m_form->width() > designSize.width() && m_form->height() > designSize.height());
    // Controls keep fixed places; the extra space is left empty.
    QCOMPARE(places(), before);
}

void tst_Unit1::scrollBars_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");

    // A bar appears once the viewport is smaller than the form's content, at least 689 by 465: 600
    // wide is too narrow, 400 high too low.
    QTest::newRow("design size") << QSize(723, 509) << false << false;
    QTest::newRow("larger") << QSize(900, 700) << false << false;
    QTest::newRow("narrow") << QSize(600, 509) << true << false;
    QTest::newRow("low") << QSize(760, 400) << false << true;
    QTest::newRow("small") << QSize(400, 300) << true << true;
}

void tst_Unit1::scrollBars()
{
    QFETCH(QSize, size);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);

    m_form->resize(size);
    QScrollBar *h = m_form->horizontalScrollBar();
    QScrollBar *v = m_form->verticalScrollBar();
    QTRY_COMPARE(h->isVisible(), horizontal);
    QTRY_COMPARE(v->isVisible(), vertical);

    // The content is as wide as the label's right edge or 689, the buttons' right edge at 520 +
    // 169, whichever is larger, and 465 high, Memo1's height.
    const int extentRight = m_form->Label1->geometry().right() + 1;
    QCOMPARE(m_form->widget()->size(), QSize(std::max(extentRight, 689), 465));
    // The range is the part of the content outside the viewport and at least 0: content 689 wide
    // in a 600-pixel viewport gives a maximum of 89.
    QCOMPARE(h->maximum(), std::max(0, m_form->widget()->width() - m_form->viewport()->width()));
    QCOMPARE(v->maximum(), std::max(0, 465 - m_form->viewport()->height()));
    for (QScrollBar *bar : {h, v}) {
        QCOMPARE(bar->singleStep(), 8);
        // Without tracking, the view follows the slider only when it is released, not while it is
        // dragged.
        QVERIFY(!bar->hasTracking());
    }
    QCOMPARE(h->pageStep(), m_form->viewport()->width());
    QCOMPARE(v->pageStep(), m_form->viewport()->height());

    if (vertical) {
        // One step down moves Memo1 8 pixels up in the viewport without changing its size.
        v->triggerAction(QScrollBar::SliderSingleStepAdd);
        QCOMPARE(m_form->Memo1->mapTo(m_form->viewport(), QPoint()), QPoint(0, -8));
        QCOMPARE(m_form->Memo1->size(), QSize(489, 465));
    }
}

void tst_Unit1::firstFocusIsMemo()
{
    // Focus is checked only after activation, since hasFocus is false for any widget of an
    // inactive window.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(m_form->Memo1->hasFocus());
}

void tst_Unit1::keyboard_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("to");

    const Qt::KeyboardModifiers none;
    // Arrow keys step through the TabOrder numbers, Right and Down to the next and Left and Up to
    // the previous, wrapping after Button1; Tab skips the hover buttons and goes between Memo1 and
    // Button1.
    QTest::newRow("Tab from memo") << u"Memo1"_s << Qt::Key_Tab << none << u"Button1"_s;
    QTest::newRow("Tab from info") << u"Button1"_s << Qt::Key_Tab << none << u"Memo1"_s;
    QTest::newRow("Shift+Tab from memo")
        << u"Memo1"_s << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier)
        << u"Button1"_s;
    QTest::newRow("Tab from hover button")
        << u"VrDemoButton3"_s << Qt::Key_Tab << none << u"Button1"_s;
    QTest::newRow("Left from info") << u"Button1"_s << Qt::Key_Left << none << u"VrDemoButton4"_s;
    QTest::newRow("Up from info") << u"Button1"_s << Qt::Key_Up << none << u"VrDemoButton4"_s;
    QTest::newRow("Right from info wraps") << u"Button1"_s << Qt::Key_Right << none << u"Memo1"_s;
    QTest::newRow("Down from open")
        << u"VrDemoButton1"_s << Qt::Key_Down << none << u"VrDemoButton3"_s;
    QTest::newRow("Right from close")
        << u"VrDemoButton3"_s << Qt::Key_Right << none << u"VrDemoButton4"_s;
    QTest::newRow("Right from save") << u"VrDemoButton4"_s << Qt::Key_Right << none << u"Button1"_s;
    QTest::newRow("Left from open") << u"VrDemoButton1"_s << Qt::Key_Left << none << u"Memo1"_s;
    QTest::newRow("Right in memo moves the caret")
        << u"Memo1"_s << Qt::Key_Right << none << u"Memo1"_s;
    // Alt+i must not press the info button as a mnemonic would.
    QTest::newRow("Alt+i presses nothing")
        << u"Memo1"_s << Qt::Key_I << Qt::KeyboardModifiers(Qt::AltModifier) << u"Memo1"_s;
}

void tst_Unit1::keyboard()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, to);

    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    control(from)->setFocus();
    QVERIFY(control(from)->hasFocus());
    // The spy and the watcher show that the key pressed no button and opened no dialog; a modal
    // window that did open is closed so the test cannot hang.
    QSignalSpy infoClicks(m_form->Button1, &TButton::clicked);
    ModalWatcher watcher([](QWidget *modal) { modal->close(); });
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCOMPARE(infoClicks.count(), 0);
    QCOMPARE(watcher.seen(), 0);
    QVERIFY2(control(to)->hasFocus(), qPrintable(QApplication::focusWidget()->objectName()));
    // Memo1 stays empty, so no key, Alt+i included, was typed into it as text.
    QCOMPARE(m_form->Memo1->toPlainText(), QString());
}

void tst_Unit1::focusScrollsIntoView_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");

    QTest::newRow("Tab") << u"Memo1"_s << Qt::Key_Tab << u"Button1"_s;
    QTest::newRow("Left") << u"Button1"_s << Qt::Key_Left << u"VrDemoButton4"_s;
    QTest::newRow("Down") << u"VrDemoButton1"_s << Qt::Key_Down << u"VrDemoButton3"_s;
}

// In a window too small for the form, the control that takes the focus is scrolled into view,
// whichever key moved it there.
void tst_Unit1::focusScrollsIntoView()
{
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);

    // 300 by 150 is smaller than the form both ways, so the view can scroll in both directions.
    m_form->resize(300, 150);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    control(from)->setFocus();
    // The start control is scrolled into view first, so the key is pressed from a visible control.
    m_form->ensureWidgetVisible(control(from));
    QTest::keyClick(QApplication::focusWidget(), key);
    QWidget *focused = control(to);
    QVERIFY(focused->hasFocus());
    // The control's rectangle in viewport coordinates must lie wholly inside the viewport.
    const QRect shown(focused->mapTo(m_form->viewport(), QPoint()), focused->size());
    QVERIFY2(m_form->viewport()->rect().contains(shown),
             qPrintable(u"%1 at %2,%3"_s.arg(to).arg(shown.x()).arg(shown.y())));
}

// The text area holds the mouse while a selection is dragged: the buttons it crosses do not
// light up.
void tst_Unit1::selectionDragLeavesCaptionBlack()
{
    m_form->Memo1->setPlainText(u"some text to select"_s);
    QWidget *viewport = m_form->Memo1->viewport();
    TVrDemoButton *open = m_form->VrDemoButton1;
    // Through the window, as the window system sends them: Qt then routes the moves of a press
    // to the widget pressed, and the button under the pointer hears of none.
    QWindow *window = m_form->windowHandle();
    // Points in window coordinates: (5, 5) inside the text, (30, 20) inside the open button.
    const QPoint start = viewport->mapTo(m_form.get(), QPoint(5, 5));
    const QPoint overOpen = open->mapTo(m_form.get(), QPoint(30, 20));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QTest::mouseMove(window, overOpen);
    // isMouseOver stays false, so the button keeps its leave colour, black.
    QVERIFY(!open->isMouseOver());
    QTest::mouseRelease(window, Qt::LeftButton, {}, overOpen);
    // The drag still selected text, so the moves did reach the text area.
    QVERIFY(m_form->Memo1->hasSelection());
}

// Every control scales by N / 13, N being the line height of the window font scaled to the
// screen; Liberation Sans, which stands in for MS Sans Serif, is 16, 19 and 25 pixels high at 14,
// 17 and 22 pixels. Label1 and Memo1 keep their whole points at the screen's density, scaled by
// N / 13, so 11 pixels at 120 dpi are 7 points, then 9 points, then 15 pixels.
void tst_Unit1::density_data()
{
    QTest::addColumn<int>("density");
    QTest::addColumn<int>("windowFont");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<QRect>("memo");
    QTest::addColumn<QRect>("open");
    QTest::addColumn<QRect>("close");
    QTest::addColumn<QRect>("save");
    QTest::addColumn<QRect>("info");
    QTest::addColumn<QPoint>("label");
    QTest::addColumn<int>("memoFont");
    QTest::addColumn<int>("labelFont");

    // At 96 dpi nothing scales: these are the same values the controls test checks.
    QTest::newRow("96") << 96 << 11 << 12 << QRect(0, 0, 489, 465) << QRect(520, 256, 169, 49)
                        << QRect(520, 416, 169, 41) << QRect(520, 336, 169, 49)
                        << QRect(552, 144, 97, 65) << QPoint(504, 16) << 11 << 13;
    // N is 16 here, so each value is multiplied by 16 / 13 and rounded to the nearest pixel:
    // Memo1's 489 by 465 becomes 602 by 572, and the info button's 552 becomes 679.
    QTest::newRow("120") << 120 << 14 << 16 << QRect(0, 0, 602, 572) << QRect(640, 315, 208, 60)
                         << QRect(640, 512, 208, 50) << QRect(640, 414, 208, 60)
                         << QRect(679, 177, 120, 80) << QPoint(620, 20) << 15 << 17;
    QTest::newRow("144") << 144 << 17 << 19 << QRect(0, 0, 715, 680) << QRect(760, 374, 247, 72)
                         << QRect(760, 608, 247, 60) << QRect(760, 491, 247, 72)
                         << QRect(807, 210, 142, 95) << QPoint(737, 23) << 18 << 20;
    QTest::newRow("192") << 192 << 22 << 25 << QRect(0, 0, 940, 894) << QRect(1000, 492, 325, 95)
                         << QRect(1000, 800, 325, 79) << QRect(1000, 646, 325, 94)
                         << QRect(1062, 277, 186, 125) << QPoint(969, 31) << 21 << 27;
}

void tst_Unit1::density()
{
    QFETCH(int, density);
    QFETCH(int, windowFont);
    QFETCH(int, lineHeight);
    QFETCH(QRect, memo);
    QFETCH(QRect, open);
    QFETCH(QRect, close);
    QFETCH(QRect, save);
    QFETCH(QRect, info);
    QFETCH(QPoint, label);
    QFETCH(int, memoFont);
    QFETCH(int, labelFont);

    // Applies the density directly, without a screen of that density.
    m_form->ScaleForDensity(density);
    QCOMPARE(m_form->font().pixelSize(), windowFont);
    QCOMPARE(QFontMetrics(m_form->font()).height(), lineHeight);
    QCOMPARE(m_form->Memo1->geometry(), memo);
    QCOMPARE(m_form->VrDemoButton1->geometry(), open);
    QCOMPARE(m_form->VrDemoButton3->geometry(), close);
    QCOMPARE(m_form->VrDemoButton4->geometry(), save);
    QCOMPARE(m_form->Button1->geometry(), info);
    QCOMPARE(m_form->Label1->pos(), label);
    QCOMPARE(m_form->Memo1->font().pixelSize(), memoFont);
    QCOMPARE(m_form->Label1->font().pixelSize(), labelFont);
    // The hover buttons' font is not scaled: 16 pixels at each density tested.
    QCOMPARE(m_form->VrDemoButton1->fontEnter().pixelSize(), 16);
    // The outer size stays 723 by 509, whatever the density.
    QCOMPARE(m_form->frameGeometry().size(), QSize(723, 509));
}

void tst_Unit1::memoRoundTrip()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(u"effects.fxp"_s);
    // Bare LF, two CRs in a row and bytes above 127, all in one file.
    const QByteArray bytes("Effect 1\nspeed=\xe9\xff\r\rend");
    QVERIFY(WriteFile(in, bytes));
    m_form->Memo1->lines()->LoadFromFile(in);
    const QString out = dir.filePath(u"saved.fxp"_s);
    m_form->Memo1->lines()->SaveToFile(out);
    // Each LF and each lone CR comes back as CR LF, so the two CRs become two line ends; the bytes
    // above 127 are kept as they were.
    QCOMPARE(ReadFile(out), QByteArray("Effect 1\r\nspeed=\xe9\xff\r\n\r\nend"));
}

QUILLBOX_TEST_MAIN(tst_Unit1)
#include "tst_unit1.moc"
