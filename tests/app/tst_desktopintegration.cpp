#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The files that put the program on a desktop: launcher entry, AppStream data, icons, and the
// install tree they end up in.
class tst_DesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void desktopFileIsValid();
    void metainfoIsValid();
    void iconIsOpaqueWithFewColours_data();
    void iconIsOpaqueWithFewColours();
    void pngIconsAreNearestNeighbourScales();
    void installPutsFilesInPlace();

private:
    // Runs `program` with `arguments`; fails the test unless it exits with status 0.
    static QByteArray run(const QString &program, const QStringList &arguments);
};

static const QString appId = QStringLiteral(QUILLBOX_APP_ID);
static const QString appSourceDir = QStringLiteral(QUILLBOX_APP_SOURCE_DIR);
static const QString uiSourceDir = QStringLiteral(QUILLBOX_UI_SOURCE_DIR);

QByteArray tst_DesktopIntegration::run(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        QTest::qFail(qPrintable(program + QStringLiteral(" is not installed")), __FILE__, __LINE__);
        return {};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    if (!process.waitForFinished(60000)) {
        QTest::qFail(qPrintable(program + QStringLiteral(" did not finish")), __FILE__, __LINE__);
        return {};
    }
    const QByteArray output = process.readAll();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(
            qPrintable(program + QStringLiteral(" failed:\n") + QString::fromLocal8Bit(output)),
            __FILE__, __LINE__);
    }
    return output;
}

void tst_DesktopIntegration::desktopFileIsValid()
{
    const QByteArray output = run(QStringLiteral("desktop-file-validate"),
                                  {appSourceDir + u'/' + appId + QStringLiteral(".desktop")});
    if (QTest::currentTestFailed())
        return;
    // Hints are printed too, with status 0; a clean file prints nothing.
    QVERIFY2(output.trimmed().isEmpty(), output.constData());
}

void tst_DesktopIntegration::metainfoIsValid()
{
    const QByteArray output = run(QStringLiteral("appstreamcli"),
                                  {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                   appSourceDir + u'/' + appId + QStringLiteral(".metainfo.xml")});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!output.contains("\nW: ") && !output.startsWith("W: "), output.constData());
}

void tst_DesktopIntegration::iconIsOpaqueWithFewColours_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("application") << uiSourceDir + QStringLiteral("/icons/Quillbox.xpm");
    QTest::newRow("main window") << uiSourceDir + QStringLiteral("/icons/Form1.xpm");
}

void tst_DesktopIntegration::iconIsOpaqueWithFewColours()
{
    QFETCH(QString, path);
    const QImage image = QImage(path, "XPM").convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(32, 32));

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            QVERIFY2(qAlpha(pixel) == 255,
                     qPrintable(QStringLiteral("transparent at %1,%2").arg(x).arg(y)));
            colours.insert(pixel);
        }
    }
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
}

void tst_DesktopIntegration::pngIconsAreNearestNeighbourScales()
{
    const QImage drawn = QImage(uiSourceDir + QStringLiteral("/icons/Quillbox.xpm"), "XPM")
                             .convertToFormat(QImage::Format_ARGB32);
    const QString dir = QStringLiteral(QUILLBOX_ICON_DIR);
    const QImage small = QImage(dir + QStringLiteral("/32x32/") + appId + QStringLiteral(".png"))
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage large = QImage(dir + QStringLiteral("/48x48/") + appId + QStringLiteral(".png"))
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(small.size(), QSize(32, 32));
    QCOMPARE(large.size(), QSize(48, 48));
    QCOMPARE(small, drawn);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) {
            if (large.pixel(x, y) != small.pixel(x * 32 / 48, y * 32 / 48))
                QFAIL(qPrintable(QStringLiteral("48x48 pixel %1,%2 is not a copy").arg(x).arg(y)));
        }
    }
}

void tst_DesktopIntegration::installPutsFilesInPlace()
{
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    run(QStringLiteral(QUILLBOX_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(QUILLBOX_BUILD_DIR),
         QStringLiteral("--prefix"), prefix.path()});
    if (QTest::currentTestFailed())
        return;

    const QDir root(prefix.path());
    const QFileInfo program(root.filePath(QStringLiteral("bin/quillbox")));
    QVERIFY(program.isFile());
    QVERIFY(program.isExecutable());
    for (const QString &file :
         {QStringLiteral("share/applications/") + appId + ".desktop",
          QStringLiteral("share/metainfo/") + appId + ".metainfo.xml",
          QStringLiteral("share/icons/hicolor/32x32/apps/") + appId + ".png",
          QStringLiteral("share/icons/hicolor/48x48/apps/") + appId + ".png"}) {
        QVERIFY2(QFileInfo(root.filePath(file)).isFile(), qPrintable(file));
    }

    // Nothing that is only built for testing may be installed.
    QCOMPARE(QDir(root.filePath(QStringLiteral("bin"))).entryList(QDir::Files),
             QStringList {QStringLiteral("quillbox")});
    QDirIterator it(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        QVERIFY2(!name.startsWith(QStringLiteral("tst_")), qPrintable(it.filePath()));
    }
}

QTEST_GUILESS_MAIN(tst_DesktopIntegration)
#include "tst_desktopintegration.moc"
