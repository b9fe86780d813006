/*
 * Tests the button's keyboard behaviour in a window holding it and one other focusable widget.
 * Space, Enter and keypad Enter click the button only while it has focus; Enter with Shift, Ctrl
 * or Alt does not, and neither does an arrow key. Enter or Escape pressed on the other widget
 * never clicks it, and the button has the default look only while focused. init builds and
 * activates a fresh window before each test, and cleanup destroys it with both children.
 */
#include "TButton.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class tst_TButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void defaultLookOnlyWithFocus();

private:
    std::unique_ptr<QWidget> m_window;
    TButton *m_button = nullptr;
    // A focus target other than the button, used to take focus away from it.
    QWidget *m_other = nullptr;
};

void tst_TButton::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(200, 100);
    m_button = new TButton(m_window.get());
    m_button->setText(QStringLiteral("info"));
    m_button->setGeometry(10, 10, 97, 65);
    m_other = new QWidget(m_window.get());
    m_other->setFocusPolicy(Qt::StrongFocus);
    m_other->setGeometry(150, 10, 20, 20);
    m_window->show();
    m_window->activateWindow();
    // Focus changes, which every test uses, take effect only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void tst_TButton::cleanup()
{
    m_window.reset();
}

void tst_TButton::keys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("clicks");

    QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << 1;
    QTest::newRow("Enter") << Qt::Key_Return << Qt::KeyboardModifiers() << 1;
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << 1;
    // Modified Enter keys must not click the button.
    QTest::newRow("Shift+Enter") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
    QTest::newRow("Ctrl+Enter") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << 0;
    QTest::newRow("Alt+Enter") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::AltModifier) << 0;
    QTest::newRow("Right") << Qt::Key_Right << Qt::KeyboardModifiers() << 0;
}

void tst_TButton::keys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, clicks);

    m_button->setFocus();
    // Made after focusing, so only the key presses below can count as clicks.
    QSignalSpy clicked(m_button, &TButton::clicked);
    QTest::keyClick(m_button, key, modifiers);
    QCOMPARE(clicked.count(), clicks);

    // Enter elsewhere never presses it: it is no default button.
    m_other->setFocus();
    QTest::keyClick(m_other, Qt::Key_Return);
    QTest::keyClick(m_other, Qt::Key_Escape);
    QCOMPARE(clicked.count(), clicks);
}

void tst_TButton::defaultLookOnlyWithFocus()
{
    m_other->setFocus();
    QVERIFY(!m_button->isDefault());
    m_button->setFocus();
    QVERIFY(m_button->isDefault());
    m_other->setFocus();
    QVERIFY(!m_button->isDefault());
}

QUILLBOX_TEST_MAIN(tst_TButton)
#include "tst_tbutton.moc"
