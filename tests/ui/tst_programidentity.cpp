/*
 * Checks the identity the test program starts under: application title and name, desktop entry id,
 * and a window icon whose 32 by 32 pixmap matches the drawn XPM pixel for pixel.
 */
#include "TestMain.h"

#include <QIcon>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

// The test program starts under the program's identity, as the main block does.
class tst_ProgramIdentity : public QObject
{
    Q_OBJECT

private slots:
    void titleNamesTheProgram();
    void desktopEntryId();
    void windowIconIsTheDrawnIcon();
};

void tst_ProgramIdentity::titleNamesTheProgram()
{
    QCOMPARE(Application->title(), u"Ivrel dunmere's Quillbox"_s);
    QCOMPARE(QGuiApplication::applicationName(), u"Ivrel dunmere's Quillbox"_s);
}

void tst_ProgramIdentity::desktopEntryId()
{
    QCOMPARE(QGuiApplication::desktopFileName(), u"org.quillbox.Quillbox"_s);
}

void tst_ProgramIdentity::windowIconIsTheDrawnIcon()
{
    // Both images are converted to ARGB32, so they compare by pixel instead of differing by
    // format.
    const QImage drawn = QImage(QStringLiteral(QUILLBOX_UI_SOURCE_DIR "/icons/Quillbox.xpm"), "XPM")
                             .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!drawn.isNull());
    // pixmap(32, 32) yields a 32 by 32 image, so the icon only matches if the drawing has that
    // size too.
    const QImage icon = QGuiApplication::windowIcon().pixmap(32, 32).toImage().convertToFormat(
        QImage::Format_ARGB32);
    QCOMPARE(icon, drawn);
}

QUILLBOX_TEST_MAIN(tst_ProgramIdentity)
#include "tst_programidentity.moc"
