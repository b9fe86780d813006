/*
 * Tests the application object's handling of exceptions that escape event handlers, and its run
 * loop. A FailingForm button handler and a FailingReceiver user-event handler throw whatever the
 * test puts in their fail hook. Each test arms the hook, acts by mouse click or posted event, and
 * uses a ModalWatcher to read and dismiss each modal box that appears and count them. init shows a
 * fresh FailingForm before every test and cleanup destroys it, so counts and hooks never carry
 * over. The checks cover the error box's title, text, icon, button, modality and accessible role,
 * silent aborts, failures while a box is open, mouse capture, and ending Run() by closing the main
 * form.
 */
#include "EAbort.h"
#include "EFOpenError.h"
#include "ModalWatcher.h"
#include "TButton.h"
#include "TForm.h"
#include "TestMain.h"

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A form whose button runs a handler that fails as told.
class FailingForm : public TForm
{
public:
    // Builds a client widget holding one button at a fixed place, makes it the form's widget and
    // binds the click to ButtonClick; tests press this button to run the fail hook.
    FailingForm()
    {
        auto *client = new QWidget;
        button = new TButton(client);
        button->setGeometry(10, 10, 80, 30);
        button->setProperty("TabOrder", 0);
        setWidget(client);
        resize(200, 120);
        bindClick(button, &FailingForm::ButtonClick);
        Loaded();
    }

    // Counts the run before calling fail, so runs also counts handler runs that threw.
    void ButtonClick(QObject *)
    {
        ++runs;
        fail();
    }

    // Does nothing by default; a test assigns a lambda that throws the exception it wants handled.
    std::function<void()> fail = [] {
    };
    TButton *button = nullptr;
    int runs = 0;
};

// An object whose handling of a user event fails as told.
class FailingReceiver : public QObject
{
public:
    // Does nothing by default; a test assigns a lambda that throws the exception it wants handled.
    std::function<void()> fail = [] {
    };
    int handled = 0;

protected:
    // Only QEvent::User runs the hook; every other event goes to QObject::event, so the object
    // otherwise behaves as a plain QObject.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before fail, so handled also counts events whose handling threw.
        ++handled;
        fail();
        return true;
    }
};

// Which exception failingEventShowsErrorBox's receiver throws: std::runtime_error, std::bad_alloc
// or EAbort.
enum class Failure { Error, OutOfMemory, Abort };

// What read() captures of a message box, as plain values that stay valid after the watcher has
// closed the box.
struct BoxContents
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    // What a screen reader is told of the box.
    QAccessible::Role role = QAccessible::NoRole;
    QString accessibleName;
};

// Copies the box's visible parts, with '&' mnemonic marks removed from button texts so "&OK"
// compares as "OK". Role and name stay NoRole and empty when Qt finds no accessible interface for
// the box.
BoxContents read(QMessageBox *box)
{
    BoxContents contents;
    contents.title = box->windowTitle();
    contents.text = box->text();
    contents.icon = box->icon();
    for (QAbstractButton *button : box->buttons())
        contents.buttons.append(button->text().remove(u'&'));
    contents.modality = box->windowModality();
    if (QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(box)) {
        contents.role = interface->role();
        contents.accessibleName = interface->text(QAccessible::Name);
    }
    return contents;
}

} // namespace

class tst_TApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void title();
    void errorBox_data();
    void errorBox();
    void abortShowsNothing();
    void failingEventShowsErrorBox_data();
    void failingEventShowsErrorBox();
    void failureInsideBoxShowsNoSecondBox();
    void errorBoxReleasesMouseCapture();
    void closingMainFormEndsRun_data();
    void closingMainFormEndsRun();

private:
    // Recreated by init() for every test and row.
    std::unique_ptr<FailingForm> m_form;
};

void tst_TApplication::init()
{
    m_form = std::make_unique<FailingForm>();
    m_form->show();
    // Tests click the button with QTest, which needs the form exposed on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void tst_TApplication::cleanup()
{
    m_form.reset();
}

void tst_TApplication::title()
{
    QCOMPARE(Application->title(), QStringLiteral("Ivrel dunmere's Quillbox"));
    // The main form keeps its own caption: the title is not appended to it.
    m_form->setWindowTitle(QStringLiteral("Effects"));
    QCOMPARE(m_form->windowHandle()->title(), QStringLiteral("Effects"));
}

// Each row pairs a thrown message with the box text. A message ending in a letter, a digit, '/',
// ':' or a byte above 0x7f gets a period added; one that is empty or ends in '.', a space, ')',
// '-', '!' or a control character is shown as it is.
void tst_TApplication::errorBox_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("period") << QByteArray("Done.") << QStringLiteral("Done.");
    QTest::newRow("space") << QByteArray("Ends in a space ") << QStringLiteral("Ends in a space ");
    QTest::newRow("parenthesis") << QByteArray("(x)") << QStringLiteral("(x)");
    QTest::newRow("hyphen") << QByteArray("x -") << QStringLiteral("x -");
    QTest::newRow("exclamation") << QByteArray("x!") << QStringLiteral("x!");
    QTest::newRow("control") << QByteArray("x\t") << QStringLiteral("x\t");
    QTest::newRow("letter") << QByteArray("Stream write error")
                            << QStringLiteral("Stream write error.");
    QTest::newRow("digit") << QByteArray("x9") << QStringLiteral("x9.");
    QTest::newRow("slash") << QByteArray("Cannot open file /tmp/")
                           << QStringLiteral("Cannot open file /tmp/.");
    QTest::newRow("colon") << QByteArray("x:") << QStringLiteral("x:.");
    // The UTF-8 bytes of é decode to one character, which then takes the period.
    QTest::newRow("byte above 0x7f") << QByteArray("caf\xc3\xa9") << QStringLiteral("café.");
    // The printf-style sequences are shown literally, with a period after them.
    QTest::newRow("format characters") << QByteArray("Cannot open file /tmp/%s%n")
                                       << QStringLiteral("Cannot open file /tmp/%s%n.");
}

// A failing click handler shows the error box, and the program takes input afterwards.
void tst_TApplication::errorBox()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, shown);
    // Captures the message by value, since the lambda runs later, inside the click's handling.
    m_form->fail = [message] {
        throw EFOpenError(message.toStdString());
    };

    BoxContents contents;
    // Reads the box and presses Return on it, which closes it so the click's handling can return
    // to the test.
    ModalWatcher watcher([&](QMessageBox *box) {
        contents = read(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(m_form->button, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(contents.title, QStringLiteral("Ivrel dunmere's Quillbox"));
    QCOMPARE(contents.text, shown);
    QCOMPARE(contents.icon, QMessageBox::Critical);
    QCOMPARE(contents.buttons, QStringList {QStringLiteral("OK")});
    // The box blocks the whole application, not only the form.
    QCOMPARE(contents.modality, Qt::ApplicationModal);
    QCOMPARE(contents.role, QAccessible::AlertMessage);
    // A screen reader announces the box by the application title.
    QCOMPARE(contents.accessibleName, contents.title);

    // With the hook made harmless, a second click must run the handler again and show no box,
    // proving input still reaches the form after the error.
    m_form->fail = [] {
    };
    QTest::mouseClick(m_form->button, Qt::LeftButton);
    QCOMPARE(m_form->runs, 2);
    QCOMPARE(watcher.seen(), 1);
}

void tst_TApplication::abortShowsNothing()
{
    m_form->fail = [] {
        throw EAbort("never shown");
    };
    // Closes any modal widget that does appear, so a failing row ends instead of blocking in that
    // widget's loop.
    ModalWatcher watcher([](QWidget *modal) { modal->close(); });
    QTest::mouseClick(m_form->button, Qt::LeftButton);
    // Lets queued events run so a box that would show later than the click is counted too.
    QCoreApplication::processEvents();
    QCOMPARE(m_form->runs, 1);
    QCOMPARE(watcher.seen(), 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// A failure that comes while the box is up, such as a paint failing behind it, is not stacked
// on it.
void tst_TApplication::failingEventShowsErrorBox_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("an error") << Failure::Error << QStringList {u"Bad value."_s};
    QTest::newRow("out of memory") << Failure::OutOfMemory << QStringList {u"Out of memory."_s};
    // An abort is silent, so its row expects no box text at all; the other texts take a period.
    QTest::newRow("a silent abort") << Failure::Abort << QStringList();
}

// An exception that escapes the handling of any event, not only a command's, is shown in the
// error box rather than unwinding through Qt; the events after it are handled as before.
void tst_TApplication::failingEventShowsErrorBox()
{
    QFETCH(Failure, failure);
    QFETCH(QStringList, shown);
    FailingReceiver receiver;
    receiver.fail = [failure] {
        switch (failure) {
        case Failure::Error:
            // Throws a plain standard exception, not one of the program's own types, to show any
            // std::exception is caught.
            throw std::runtime_error("Bad value");
        case Failure::OutOfMemory:
            throw std::bad_alloc();
        case Failure::Abort:
            throw EAbort("never shown");
        }
    };
    QStringList texts;
    ModalWatcher watcher([&](QMessageBox *box) {
        texts.append(box->text());
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Posted rather than sent, so the event is handled in the event loop; QTRY_COMPARE spins that
    // loop until the handler has run once.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTRY_COMPARE(receiver.handled, 1);
    // Runs the events that follow the failure so any box has shown and been dismissed before texts
    // is compared.
    QCoreApplication::processEvents();
    QCOMPARE(texts, shown);

    receiver.fail = [] {
    };
    // A second event with a harmless hook must be handled normally and add no box text.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QTRY_COMPARE(receiver.handled, 2);
    QCOMPARE(texts, shown);
}

// A failure handled while the first error box is open must not raise a second box on top of it.
void tst_TApplication::failureInsideBoxShowsNoSecondBox()
{
    m_form->fail = [] {
        throw std::runtime_error("first");
    };
    QStringList texts;
    // Runs for each box; a second box, if one appears, is closed with Escape so the row fails on
    // texts instead of hanging.
    ModalWatcher watcher([&](QMessageBox *box) {
        texts.append(box->text());
        if (texts.size() > 1) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // The second failure comes from the box's own event loop, where the watcher goes on
        // watching for a box stacked on this one.
        QTimer::singleShot(0, box, [box] {
            // Runs a throwing function through HandleEvent while the first box is still up.
            Application->HandleEvent([] { throw std::runtime_error("second"); });
            QTest::keyClick(box, Qt::Key_Escape);
        });
    });
    QTest::mouseClick(m_form->button, Qt::LeftButton);
    // Only the first failure's text was shown.
    QCOMPARE(texts, QStringList {QStringLiteral("first.")});
    // No modal widget is left open once the click's handling has returned.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// A handler that fails while holding the mouse grab must not keep the grab while the error box is
// shown.
void tst_TApplication::errorBoxReleasesMouseCapture()
{
    // Starts at a non-null marker that is never dereferenced, so a watcher that never ran cannot
    // pass the nullptr check.
    QWidget *grabbedDuringBox = reinterpret_cast<QWidget *>(1);
    m_form->fail = [&] {
        m_form->button->grabMouse();
        throw std::runtime_error("fails while holding the mouse");
    };
    ModalWatcher watcher([&](QWidget *modal) {
        grabbedDuringBox = QWidget::mouseGrabber();
        modal->close();
    });
    QTest::mouseClick(m_form->button, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(grabbedDuringBox, nullptr);
}

// The two ways a main form can close: the window's own close request, or a call to the form's
// Close().
void tst_TApplication::closingMainFormEndsRun_data()
{
    QTest::addColumn<bool>("byCloseRequest");
    QTest::newRow("window's close request") << true;
    QTest::newRow("Close()") << false;
}

void tst_TApplication::closingMainFormEndsRun()
{
    QFETCH(bool, byCloseRequest);
    // Static, so the form made by the first row is kept and reused by the second; mainForm() must
    // be that form.
    static TForm *mainForm = nullptr;
    if (!mainForm)
        Application->CreateForm(mainForm);
    QCOMPARE(Application->mainForm(), mainForm);

    bool askedToClose = false;
    // A zero timer asks for the close from inside Run()'s event loop; askedToClose shows that the
    // timer fired before Run returned.
    QTimer::singleShot(0, mainForm, [&] {
        askedToClose = true;
        if (byCloseRequest)
            mainForm->windowHandle()->close();
        else
            mainForm->Close();
    });
    // Returns only once the main form's close has ended the run.
    Application->Run();
    QVERIFY(askedToClose);
    QVERIFY(!mainForm->isVisible());
}

QUILLBOX_TEST_MAIN(tst_TApplication)
#include "tst_tapplication.moc"
