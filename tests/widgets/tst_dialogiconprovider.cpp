#include "DialogIconProvider.h"
#include "OpenedFiles.h"
#include "TestFiles.h"
#include "XSessionTestMain.h"

#include <QFileInfo>
#include <QIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

class tst_DialogIconProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsNoEmptyFile_data();
    void readsNoEmptyFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DialogIconProvider::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(WriteFile(m_dir->filePath(u"empty.fxp"_s), QByteArray()));
    QVERIFY(WriteFile(m_dir->filePath(u"notes.fxp"_s), "typed by its text"));
}

void tst_DialogIconProvider::cleanup()
{
    m_dir.reset();
}

void tst_DialogIconProvider::readsNoEmptyFile_data()
{
    QTest::addColumn<bool>("icon");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("read");

    QTest::newRow("type of a file with text") << false << u"notes.fxp"_s << true;
    QTest::newRow("icon of a file with text") << true << u"notes.fxp"_s << true;
    QTest::newRow("type of an empty file") << false << u"empty.fxp"_s << false;
    QTest::newRow("icon of an empty file") << true << u"empty.fxp"_s << false;
}

// Qt learns a file's type from its first bytes, for its icon too under the desktop theme this
// test runs with; a file that stat calls empty is typed by its name, and never opened.
void tst_DialogIconProvider::readsNoEmptyFile()
{
    QFETCH(bool, icon);
    QFETCH(QString, name);
    QFETCH(bool, read);
    const DialogIconProvider provider;
    const QFileInfo file(m_dir->filePath(name));
    OpenedFiles opened(m_dir->path());
    QVERIFY(opened.isWatching());

    if (icon)
        QVERIFY(!provider.icon(file).isNull());
    else
        QVERIFY(!provider.type(file).isEmpty());

    QCOMPARE(opened.take().contains(name), read);
}

// A GNOME-like theme finds file icons from the files' types.
QUILLBOX_X_SESSION_TEST_MAIN(tst_DialogIconProvider, {u"QT_QPA_PLATFORMTHEME=gnome"_s})
#include "tst_dialogiconprovider.moc"
