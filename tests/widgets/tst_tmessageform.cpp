#include "TForm.h"
#include "TMessageForm.h"
#include "TestMain.h"

#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// As the X11 and Wayland platforms' style hints say: dialog buttons carry icons.
class IconButtonStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class tst_TMessageForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void frame_data();
    void frame();

private:
    std::unique_ptr<TForm> m_owner;
};

void tst_TMessageForm::initTestCase()
{
    QApplication::setStyle(new IconButtonStyle);
}

void tst_TMessageForm::init()
{
    m_owner = std::make_unique<TForm>();
    m_owner->resize(300, 200);
    m_owner->show();
    m_owner->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_owner.get()));
}

void tst_TMessageForm::cleanup()
{
    m_owner.reset();
}

void tst_TMessageForm::frame_data()
{
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("message box") << QMessageBox::NoIcon;
    QTest::newRow("error box") << QMessageBox::Critical;
}

// A fixed dialog frame with the application title and a close button, a plain "OK", and a
// window that belongs to the active one, so that the window system keeps and places it with it.
void tst_TMessageForm::frame()
{
    QFETCH(QMessageBox::Icon, icon);
    TMessageForm box(QStringLiteral("Arbeitszeit : 5-6 Tage"), icon);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    QCOMPARE(box.windowTitle(), QStringLiteral("Ivrel dunmere's Quillbox"));
    QCOMPARE(box.icon(), icon);
    QCOMPARE(box.windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = box.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QCOMPARE(box.windowModality(), Qt::ApplicationModal);
    QCOMPARE(box.windowHandle()->transientParent(), m_owner->windowHandle());

    QCOMPARE(box.buttons().size(), 1);
    QAbstractButton *ok = box.button(QMessageBox::Ok);
    QCOMPARE(ok->text().remove(u'&'), QStringLiteral("OK"));
    QVERIFY(ok->icon().isNull());
}

QUILLBOX_TEST_MAIN(tst_TMessageForm)
#include "tst_tmessageform.moc"
