/*
 * Checks the files that put the program on a desktop by running outside tools on them and on the
 * build: desktop-file-validate, appstreamcli, readelf, gzip, cpack, dpkg-deb, lintian, make and
 * git. initTestCase installs the build once into two temporary prefixes, a stripped install and
 * the debian component alone, and the install, hardening and compression tests read those trees
 * instead of installing again. The helpers run, buildPackage and make start each tool as a child
 * process. run and buildPackage record failures with qFail and return to their caller, so callers
 * check QTest::currentTestFailed() before using what they got. Each _data slot fills the rows that
 * its test fetches with QFETCH.
 */
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <tuple>
#include <utility>

// The files that put the program on a desktop: launcher entry, AppStream data, icons, the
// install tree they end up in and the package made of it, and what the program says where no
// desktop is.
class tst_DesktopIntegration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void desktopFileIsValid();
    void metainfoIsValid();
    // QtTest calls each _data slot before the slot of the same name and runs that test once per
    // row it adds.
    void iconIsOpaqueWithFewColours_data();
    void iconIsOpaqueWithFewColours();
    void pngIconsAreNearestNeighbourScales_data();
    void pngIconsAreNearestNeighbourScales();
    void installPutsFilesInPlace();
    void installedProgramIsHardened();
    void compressedDocsAreReproducible_data();
    void compressedDocsAreReproducible();
    void packageBringsWaylandAndPassesLintian();
    void packageIsTheSameEachTime();
    void installAfterMake();
    void withoutPlatformExitsWithOneLine_data();
    void withoutPlatformExitsWithOneLine();
    void makeRunWithoutDisplayExitsWithOneLine();

private:
    // Runs `program` with `arguments`; fails the test unless it exits with status 0.
    static QByteArray run(const QString &program, const QStringList &arguments);
    // Builds the Debian package into `folder`: its path; fails the test if there is none.
    static QString buildPackage(const QString &folder);
    // Runs make with `arguments` in `folder`: its exit status and what it printed.
    static std::pair<int, QByteArray> make(const QString &folder, const QStringList &arguments,
                                           const QProcessEnvironment &environment
                                           = QProcessEnvironment::systemEnvironment());

    // The build installed once, stripped as `make install` does, for the tests that look at it;
    // and the files only the Debian package holds.
    QTemporaryDir m_prefix;
    QTemporaryDir m_debianFiles;
};

// Fixed by the build at compile time; appId is the base name of the desktop entry, the metainfo
// file and every PNG icon.
static const QString appId = QStringLiteral(QUILLBOX_APP_ID);
static const QString appSourceDir = QStringLiteral(QUILLBOX_APP_SOURCE_DIR);
static const QString uiSourceDir = QStringLiteral(QUILLBOX_UI_SOURCE_DIR);

QByteArray tst_DesktopIntegration::run(const QString &program, const QStringList &arguments)
{
    // Looked up on PATH first, so a tool that is not installed fails with a message naming it
    // rather than with a start error.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        QTest::qFail(qPrintable(program + QStringLiteral(" is not installed")), __FILE__, __LINE__);
        return {};
    }
    QProcess process;
    // Merged, so the output returned holds what the tool wrote to standard error as well as
    // standard output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, arguments);
    // A minute at most: a tool that hangs fails the test instead of stalling the whole run.
    if (!process.waitForFinished(60000)) {
        QTest::qFail(qPrintable(program + QStringLiteral(" did not finish")), __FILE__, __LINE__);
        return {};
    }
    const QByteArray output = process.readAll();
    // qFail only records the failure; control comes back here and then to the caller, which is why
    // callers test QTest::currentTestFailed() before they trust the output.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(
            qPrintable(program + QStringLiteral(" failed:\n") + QString::fromLocal8Bit(output)),
            __FILE__, __LINE__);
    }
    return output;
}

QString tst_DesktopIntegration::buildPackage(const QString &folder)
{
    // cpack with the DEB generator reads the configuration that configuring the build wrote into
    // the build folder, and writes its package into `folder`.
    run(QStringLiteral(QUILLBOX_CPACK_COMMAND),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
         QStringLiteral(QUILLBOX_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), folder});
    const QStringList packages = QDir(folder).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // run has already recorded a cpack failure; the package count is only judged when cpack itself
    // succeeded.
    if (QTest::currentTestFailed())
        return {};
    // Exactly one .deb is expected, which holds because every caller passes a fresh, empty
    // temporary folder.
    if (packages.size() != 1) {
        QTest::qFail("cpack made no single package", __FILE__, __LINE__);
        return {};
    }
    return QDir(folder).filePath(packages.first());
}

std::pair<int, QByteArray> tst_DesktopIntegration::make(const QString &folder,
                                                        const QStringList &arguments,
                                                        const QProcessEnvironment &environment)
{
    // Copied because `environment` is const and the variables below must go.
    QProcessEnvironment fromShell = environment;
    // As from a shell, not from the make that may run these tests.
    for (const char *name : {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"})
        fromShell.remove(QString::fromLatin1(name));
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(fromShell);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // make is looked up on PATH, in `folder` as its working directory.
    process.start(QStringLiteral("make"), arguments);
    // Ten minutes, room for a build that has to compile; past that make is killed and waited for,
    // so it has ended before its output is read.
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or the kill gives -1, which no test reads as success; otherwise make's own exit
    // code.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {status, process.readAll()};
}

void tst_DesktopIntegration::initTestCase()
{
    // A failure here stops the whole test case, since every install test reads these two folders.
    QVERIFY2(m_prefix.isValid() && m_debianFiles.isValid(), "no temporary folder to install into");
    const auto install = [](const QString &prefix, const QStringList &options) {
        run(QStringLiteral(QUILLBOX_CMAKE_COMMAND),
            QStringList {QStringLiteral("--install"), QStringLiteral(QUILLBOX_BUILD_DIR),
                         QStringLiteral("--prefix"), prefix}
                + options);
    };
    // Stripped, as `make install` does, so the hardening checks see the sections an installed
    // program keeps.
    install(m_prefix.path(), {QStringLiteral("--strip")});
    // Only the debian component, in its own prefix, so installPutsFilesInPlace can tell files the
    // package alone holds from those every install has.
    install(m_debianFiles.path(), {QStringLiteral("--component"), QStringLiteral("debian")});
}

void tst_DesktopIntegration::desktopFileIsValid()
{
    // The desktop entry in the sources, not an installed copy.
    const QByteArray output = run(QStringLiteral("desktop-file-validate"),
                                  {appSourceDir + u'/' + appId + QStringLiteral(".desktop")});
    if (QTest::currentTestFailed())
        return;
    // Hints are printed too, with status 0; a clean file prints nothing.
    QVERIFY2(output.trimmed().isEmpty(), output.constData());
}

void tst_DesktopIntegration::metainfoIsValid()
{
    // --no-net keeps the validator from fetching the URLs the file names, so the result does not
    // depend on the network.
    const QByteArray output = run(QStringLiteral("appstreamcli"),
                                  {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                   appSourceDir + u'/' + appId + QStringLiteral(".metainfo.xml")});
    if (QTest::currentTestFailed())
        return;
    // A warning is a line beginning with "W: ", either at the very start or after a newline; lines
    // with any other prefix pass.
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
    // Converted to ARGB32 so pixel() gives an alpha for every pixel whatever format the XPM loads
    // into; a missing or unreadable file gives a null image.
    const QImage image = QImage(path, "XPM").convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(32, 32));

    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Fully opaque only: any alpha below 255 fails at the first such pixel.
            QVERIFY2(qAlpha(pixel) == 255,
                     qPrintable(QStringLiteral("transparent at %1,%2").arg(x).arg(y)));
            colours.insert(pixel);
        }
    }
    // Distinct ARGB values; all of them opaque, so this counts RGB colours. At most 16 may appear.
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
}

void tst_DesktopIntegration::pngIconsAreNearestNeighbourScales_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("32x32") << 32;
    QTest::newRow("48x48") << 48;
    QTest::newRow("64x64") << 64;
    QTest::newRow("128x128") << 128;
}

void tst_DesktopIntegration::pngIconsAreNearestNeighbourScales()
{
    QFETCH(int, size);
    const QImage drawn = QImage(uiSourceDir + QStringLiteral("/icons/Quillbox.xpm"), "XPM")
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(drawn.size(), QSize(32, 32));
    // The %2 marker appears twice and one arg(size) fills both, giving for instance
    // ".../48x48/<appId>.png".
    const QString name = QStringLiteral("%1/%2x%2/%3.png")
                             .arg(QStringLiteral(QUILLBOX_ICON_DIR))
                             .arg(size)
                             .arg(appId);
    const QImage icon = QImage(name).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(size, size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Nearest neighbour: pixel x maps to x * 32 / size of the drawing, in integer
            // division. At 48, x = 0, 1, 2 map to 0, 0, 1, since 64 / 48 is 1; at 128 each drawn
            // pixel becomes a 4 by 4 block. QFAIL returns at the first pixel that differs.
            if (icon.pixel(x, y) != drawn.pixel(x * 32 / size, y * 32 / size))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is not a copy").arg(x).arg(y)));
        }
    }
}

void tst_DesktopIntegration::installPutsFilesInPlace()
{
    const QDir root(m_prefix.path());
    const QFileInfo program(root.filePath(QStringLiteral("bin/quillbox")));
    QVERIFY(program.isFile());
    QVERIFY(program.isExecutable());
    // Every file a desktop and a man reader need, under the stripped install prefix.
    for (const QString &file :
         {QStringLiteral("share/applications/") + appId + ".desktop",
          QStringLiteral("share/metainfo/") + appId + ".metainfo.xml",
          QStringLiteral("share/icons/hicolor/32x32/apps/") + appId + ".png",
          QStringLiteral("share/icons/hicolor/48x48/apps/") + appId + ".png",
          QStringLiteral("share/icons/hicolor/64x64/apps/") + appId + ".png",
          QStringLiteral("share/icons/hicolor/128x128/apps/") + appId + ".png",
          QStringLiteral("share/man/man1/quillbox.1.gz"),
          QStringLiteral("share/doc/quillbox/copyright")}) {
        QVERIFY2(QFileInfo(root.filePath(file)).isFile(), qPrintable(file));
    }
    // The Debian package's own files are in the package alone.
    for (const QString &file : {QStringLiteral("share/doc/quillbox/changelog.Debian.gz"),
                                QStringLiteral("share/lintian/overrides/quillbox")}) {
        QVERIFY2(!QFileInfo::exists(root.filePath(file)), qPrintable(file));
        QVERIFY2(QFileInfo(QDir(m_debianFiles.path()).filePath(file)).isFile(), qPrintable(file));
    }

    // Nothing that is only built for testing may be installed.
    QCOMPARE(QDir(root.filePath(QStringLiteral("bin"))).entryList(QDir::Files),
             QStringList {QStringLiteral("quillbox")});
    // Across the whole tree, a file named like a test program fails, wherever it lies.
    QDirIterator it(m_prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        QVERIFY2(!name.startsWith(QStringLiteral("tst_")), qPrintable(it.filePath()));
    }
}

void tst_DesktopIntegration::installedProgramIsHardened()
{
    const QString program = QDir(m_prefix.path()).filePath(QStringLiteral("bin/quillbox"));

    // -d prints the dynamic section: no RUNPATH or RPATH entry, and BIND_NOW so symbols are
    // resolved at load time.
    const QByteArray dynamic = run(QStringLiteral("readelf"), {QStringLiteral("-dW"), program});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!dynamic.contains("(RUNPATH)") && !dynamic.contains("(RPATH)"), dynamic.constData());
    QVERIFY2(dynamic.contains("BIND_NOW"), dynamic.constData());

    // -h gives the ELF type, which must be a position-independent executable; -l lists the program
    // headers, which must include GNU_RELRO.
    const QByteArray header = run(QStringLiteral("readelf"), {QStringLiteral("-hlW"), program});
    QVERIFY2(header.contains("DYN (Position-Independent Executable file)"), header.constData());
    QVERIFY2(header.contains("GNU_RELRO"), header.constData());

    // Stripped, and without the compilers' version notes.
    const QByteArray sections = run(QStringLiteral("readelf"), {QStringLiteral("-SW"), program});
    // Spaces on both sides so that only a section named exactly .symtab or .comment matches, not a
    // longer name that contains it.
    QVERIFY2(!sections.contains(" .symtab "), sections.constData());
    QVERIFY2(!sections.contains(" .comment "), sections.constData());

    const QByteArray symbols = run(QStringLiteral("readelf"), {QStringLiteral("-sW"), program});
    // -s lists the dynamic symbols too, which stripping keeps; a reference to __stack_chk_fail
    // shows stack protector code was compiled in.
    QVERIFY2(symbols.contains(" __stack_chk_fail"), symbols.constData());
}

void tst_DesktopIntegration::compressedDocsAreReproducible_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("start");
    const QString manual = QStringLiteral("share/man/man1/quillbox.1.gz");
    const QString changelog = QStringLiteral("share/doc/quillbox/changelog.Debian.gz");
    // The manual page comes from the plain install, the changelog from the debian component;
    // `start` is the first bytes of each once decompressed.
    QTest::newRow("manual page") << QDir(m_prefix.path()).filePath(manual)
                                 << QByteArray(".TH QUILLBOX 1 ");
    QTest::newRow("changelog") << QDir(m_debianFiles.path()).filePath(changelog)
                               << QByteArray("quillbox (") + QUILLBOX_VERSION + "-";
}

// Debian asks for `gzip -9n`: maximal compression, and no file name or time in the header.
void tst_DesktopIntegration::compressedDocsAreReproducible()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, start);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // A gzip header is ten bytes: two magic bytes, the method, the flags, four bytes of
    // modification time, the extra flags and the OS.
    const QByteArray header = file.read(10);
    QCOMPARE(header.size(), 10);
    // The magic bytes and method 8, deflate.
    QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08"));
    const char fileNameFlag = 0x08;
    // Flag bit 0x08 set would mean a file name follows the header.
    QCOMPARE(header.at(3) & fileNameFlag, 0);
    // A zero modification time, so the bytes do not depend on when the file was made.
    QCOMPARE(header.mid(4, 4), QByteArray(4, '\0'));
    const char maximumCompression = 2;
    // Extra flags value 2 marks the slowest, maximal compression.
    QCOMPARE(header.at(8), maximumCompression);

    // Decompressing the whole file also shows the stream is complete, besides checking how the
    // text begins.
    const QByteArray text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), file.fileName()});
    QVERIFY2(text.startsWith(start), text.constData());
}

void tst_DesktopIntegration::packageBringsWaylandAndPassesLintian()
{
#ifdef QUILLBOX_SANITIZED
    QSKIP(
        "Packages are made from the optimised build; this one is instrumented for the sanitizers");
#endif
    // Skipped rather than failed, since run would otherwise fail on the missing tool.
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QSKIP("lintian is not installed; `make test` and `make package` install it");
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString package = buildPackage(out.path());
    // buildPackage has already recorded why there is no package.
    if (package.isEmpty())
        return;

    // A desktop with Wayland alone has no X11 for Qt to fall back to.
    const QByteArray depends = run(QStringLiteral("dpkg-deb"),
                                   {QStringLiteral("--field"), package, QStringLiteral("Depends")});
    QStringList packagesNeeded;
    // Depends is a comma-separated list; each entry is trimmed and compared whole, so the
    // dependency has to stand as a bare name, without a version or alternatives.
    for (const QByteArray &entry : depends.split(','))
        packagesNeeded.append(QString::fromUtf8(entry.trimmed()));
    QVERIFY2(packagesNeeded.contains(QStringLiteral("qt6-wayland")), depends.constData());

    // Informational tags are left to the packager's judgement; errors and warnings fail.
    run(QStringLiteral("lintian"),
        {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), package});
}

// Packaging the same build again gives the same bytes, whenever it is done.
void tst_DesktopIntegration::packageIsTheSameEachTime()
{
#ifdef QUILLBOX_SANITIZED
    QSKIP(
        "Packages are made from the optimised build; this one is instrumented for the sanitizers");
#endif
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    // Each build goes into its own fresh folder, so the second cannot find or overwrite the first.
    const QString package = buildPackage(first.path());
    if (package.isEmpty())
        return;
    // Archives keep times to the second.
    QTest::qWait(1100);
    const QString again = buildPackage(second.path());
    if (again.isEmpty())
        return;
    QFile one(package);
    QFile other(again);
    QVERIFY(one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly));
    // Byte for byte, timestamps inside the archive included.
    QVERIFY(one.readAll() == other.readAll());
}

// README's install steps, `make` and then `make install`: it installs what `make` built, and
// refuses a build that is missing or out of date, so that it never compiles, as root least of all.
void tst_DesktopIntegration::installAfterMake()
{
    const QString sources = QStringLiteral(QUILLBOX_SOURCE_DIR);
    const QString hint = QStringLiteral("build/ is missing or out of date: run make first");
    QTemporaryDir stage;
    QVERIFY(stage.isValid());
    const QStringList install
        = {QStringLiteral("install"), QStringLiteral("DESTDIR=") + stage.path(),
           QStringLiteral("PREFIX=/usr/local")};

    // In the build these tests run from, which `make` or `make test` has finished: `make` finds
    // nothing to do, and `make install` installs.
    const QString build = QStringLiteral("BUILD_DIR=") + QUILLBOX_BUILD_DIR;
    // BUILD_DIR points make at the build these tests run from.
    auto [status, output] = make(sources, {build});
    QVERIFY2(status == 0, output.constData());
    // By a user who keeps their files to themselves, through sudo, which keeps that umask.
    const mode_t ownMask = ::umask(077);
    // Restored before any check below, because a QVERIFY that fails returns at once and would
    // leave the mask set for the tests that follow.
    std::tie(status, output) = make(sources, install + QStringList {build});
    ::umask(ownMask);
    QVERIFY2(status == 0, output.constData());
    QVERIFY(QFileInfo(stage.filePath(QStringLiteral("usr/local/bin/quillbox"))).isExecutable());
    // Every user can reach the program, its desktop entry, icons and manual page.
    QDirIterator entries(stage.filePath(QStringLiteral("usr/local")),
                         QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        const QFile::Permissions permissions = entry.permissions();
        // Every entry must be readable by all, and directories and files their owner can run must
        // be runnable by all: a 0700 program fails, a 0644 manual page passes.
        const bool runnable = entry.isDir() || permissions.testFlag(QFile::ExeOwner);
        QVERIFY2(permissions.testFlag(QFile::ReadOther)
                     && (!runnable || permissions.testFlag(QFile::ExeOther)),
                 qPrintable(entry.filePath()));
    }

    // A fresh checkout, with the changes not committed yet: first without a build, then
    // configured but not built.
    QProcess git;
    // Tracked files plus untracked ones not ignored, so uncommitted changes are copied too; -z
    // separates names with NUL so that names with spaces or newlines survive.
    git.start(QStringLiteral("git"),
              {QStringLiteral("-C"), sources, QStringLiteral("ls-files"), QStringLiteral("-z"),
               QStringLiteral("--cached"), QStringLiteral("--others"),
               QStringLiteral("--exclude-standard")});
    // Waits up to QProcess's default 30 seconds.
    if (!git.waitForFinished() || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0)
        QSKIP("The sources are not a git checkout");
    QTemporaryDir checkout;
    QVERIFY(checkout.isValid());
    const QDir copy(checkout.path());
    // The split leaves an empty last entry, which names the source folder itself and is skipped as
    // not a file, like index entries deleted from the work tree.
    for (const QByteArray &entry : git.readAllStandardOutput().split('\0')) {
        const QString file = QString::fromUtf8(entry);
        if (!QFileInfo(QDir(sources).filePath(file)).isFile())
            continue;
        // A top-level file has path ".", which already exists, so mkpath succeeds for it.
        QVERIFY(copy.mkpath(QFileInfo(file).path()));
        QVERIFY2(QFile::copy(QDir(sources).filePath(file), copy.filePath(file)), qPrintable(file));
    }
    // With no build folder, install must fail with the hint and must not create build/ by
    // configuring one.
    std::tie(status, output) = make(copy.path(), install);
    QVERIFY2(status != 0 && output.contains(hint.toUtf8()), output.constData());
    QVERIFY(!copy.exists(QStringLiteral("build")));

    // Configured with Ninja but not built, so the build folder exists and is out of date.
    run(QStringLiteral(QUILLBOX_CMAKE_COMMAND),
        {QStringLiteral("-S"), copy.path(), QStringLiteral("-B"),
         copy.filePath(QStringLiteral("build")), QStringLiteral("-G"), QStringLiteral("Ninja")});
    std::tie(status, output) = make(copy.path(), install);
    QVERIFY2(status != 0 && output.contains(hint.toUtf8()), output.constData());
    // make install refused without compiling, so the program was never built.
    QVERIFY(!copy.exists(QStringLiteral("build/app/quillbox")));
}

void tst_DesktopIntegration::withoutPlatformExitsWithOneLine_data()
{
    // Unset where empty; a display that no server has.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("x11Display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");

    // Two displays that no server has.
    QStringList noServers;
    // From display 300 up, the first two numbers with neither an X socket nor a lock file in /tmp;
    // the loop stops once two are found.
    for (int display = 300; noServers.size() < 2; ++display) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            noServers.append(QStringLiteral(":%1").arg(display));
    }
    const QString &noServer = noServers.first();
    // A name with no socket in the empty runtime folder each test run creates.
    const QString noCompositor = QStringLiteral("quillbox-none");

    // `says` is a part of the one line the program prints, not the whole of it.
    QTest::newRow("no display") << QString() << QString() << QString() << QStringList()
                                << QStringLiteral("needs a graphical session, but neither DISPLAY "
                                                  "nor WAYLAND_DISPLAY is set");
    QTest::newRow("X11 asked for, no display")
        << QStringLiteral("xcb") << QString() << QString() << QStringList()
        << QStringLiteral("(QT_QPA_PLATFORM=xcb): X11 needs DISPLAY, which is not set");
    QTest::newRow("X11 asked for in a Wayland session")
        << QStringLiteral("xcb") << QString() << noCompositor << QStringList()
        << QStringLiteral("(QT_QPA_PLATFORM=xcb): X11 needs DISPLAY, which is not set");
    QTest::newRow("Wayland asked for in an X11 session")
        << QStringLiteral("wayland") << noServer << QString() << QStringList()
        << QStringLiteral("(QT_QPA_PLATFORM=wayland): Wayland needs WAYLAND_DISPLAY, which is not "
                          "set");
    QTest::newRow("X11 display without server")
        << QString() << noServer << QString() << QStringList()
        << QStringLiteral("cannot connect to the X11 display DISPLAY=") + noServer;
    QTest::newRow("Wayland display without compositor")
        << QString() << QString() << noCompositor << QStringList()
        << QStringLiteral("cannot connect to the Wayland display WAYLAND_DISPLAY=") + noCompositor
            + QStringLiteral("; X11 needs DISPLAY, which is not set");
    QTest::newRow("platform without plugin")
        << QStringLiteral("nonesuch") << noServer << QString() << QStringList()
        << QStringLiteral("(QT_QPA_PLATFORM=nonesuch): Qt has no platform plugin \"nonesuch\"");
    // Qt's own options come before the environment.
    QTest::newRow("-platform without plugin")
        << QStringLiteral("xcb") << noServer << QString()
        << QStringList {QStringLiteral("-platform"), QStringLiteral("nonesuch")}
        << QStringLiteral("cannot open a window (-platform nonesuch): Qt has no platform plugin "
                          "\"nonesuch\"");
    // Given with two dashes, the option is reported with one.
    QTest::newRow("--platform wayland in an X11 session")
        << QString() << noServer << QString()
        << QStringList {QStringLiteral("--platform"), QStringLiteral("wayland")}
        << QStringLiteral("(-platform wayland): Wayland needs WAYLAND_DISPLAY, which is not set");
    // -display takes precedence over DISPLAY: the message names the -display value, the second
    // unused number, not DISPLAY's.
    QTest::newRow("-display without server")
        << QString() << noServer << QString()
        << QStringList {QStringLiteral("-display"), noServers.last()}
        << QStringLiteral("cannot open a window: cannot connect to the X11 display -display ")
            + noServers.last();
    QTest::newRow("-display, no DISPLAY")
        << QString() << QString() << QString()
        << QStringList {QStringLiteral("-display"), noServers.last()}
        << QStringLiteral("cannot connect to the X11 display -display ") + noServers.last();
}

// Where Qt cannot start the window system asked for, one line says what is missing, instead of
// Qt's own lines and a core dump.
void tst_DesktopIntegration::withoutPlatformExitsWithOneLine()
{
    QFETCH(QString, platform);
    QFETCH(QString, x11Display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // A Wayland client without WAYLAND_DISPLAY looks for a compositor in its runtime folder.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // XDG_SESSION_TYPE is removed so that only the three variables below choose the window system.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    const std::pair<QString, QString> variables[]
        = {{QStringLiteral("QT_QPA_PLATFORM"), platform},
           {QStringLiteral("DISPLAY"), x11Display},
           {QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay}};
    // An empty value in the row means the variable is unset, not set to empty.
    for (const auto &[name, value] : variables) {
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    // QUILLBOX_BINARY, from the environment the tests run in, names the program to start.
    process.start(qEnvironmentVariable("QUILLBOX_BINARY"), arguments);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray error = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // Exactly one line: the program's name first, a single newline, and that newline at the end.
    QVERIFY2(error.startsWith("quillbox: ") && error.endsWith('\n') && error.count('\n') == 1,
             error.constData());
    QVERIFY2(error.contains(says.toUtf8()), error.constData());
    // Nothing on standard output either.
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

// Nothing to show the program on: make builds nothing, and adds no line of its own to the one
// that says so.
void tst_DesktopIntegration::makeRunWithoutDisplayExitsWithOneLine()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // make's own lines are merged into `output` too, so a line such as make reporting a failed
    // recipe would be a second line and fail the check below.
    const auto [status, output]
        = make(QStringLiteral(QUILLBOX_SOURCE_DIR), {QStringLiteral("run")}, environment);
    QCOMPARE(status, 1);
    QVERIFY2(output.endsWith('\n') && output.count('\n') == 1, output.constData());
    QVERIFY2(output.contains("neither DISPLAY nor WAYLAND_DISPLAY is set"), output.constData());
}

// A core application without a GUI: the test itself needs no display, and the program under test
// runs as a separate process.
QTEST_GUILESS_MAIN(tst_DesktopIntegration)
#include "tst_desktopintegration.moc"
