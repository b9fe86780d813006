#include "TApplication.h"

#include "EAbort.h"
#include "Exception.h"
#include "KeyRepeat.h"
#include "SessionEndSignals.h"
#include "TForm.h"
#include "TMemo.h"
#include "TMemoAccessible.h"
#include "TMessageForm.h"
#include "TVrDemoButton.h"
#include "TVrDemoButtonAccessible.h"

#include <QAccessibleWidget>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPluginLoader>
#include <QSettings>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

TApplication *Application = nullptr;

namespace {

// The names of the window-system platforms whose plugins Qt can find.
QStringList platformPlugins()
{
    QStringList folders = QCoreApplication::libraryPaths();
    for (QString &folder : folders)
        folder += QStringLiteral("/platforms");
    if (const QString extra = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !extra.isEmpty())
        folders.append(extra);
    QStringList names;
    for (const QString &folder : std::as_const(folders)) {
        const QDir dir(folder);
        for (const QString &file : dir.entryList(QDir::Files)) {
            const QJsonObject metaData = QPluginLoader(dir.filePath(file)).metaData();
            const QJsonArray keys = metaData.value(QStringLiteral("MetaData"))
                                        .toObject()
                                        .value(QStringLiteral("Keys"))
                                        .toArray();
            for (const QJsonValue key : keys)
                names.append(key.toString());
        }
    }
    return names;
}

// What the command line asks of Qt's platform, which Qt reads before the environment and takes
// out of the arguments as it starts.
struct PlatformArguments
{
    QString platform; // -platform
    QString display; // -display, X11 only
};
PlatformArguments platformArguments;

PlatformArguments readPlatformArguments(int argc, char **argv)
{
    PlatformArguments found;
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArrayView argument(argv[i]);
        if (argument.startsWith("--"))
            argument = argument.sliced(1);
        if (argument == "-platform")
            found.platform = QString::fromLocal8Bit(argv[++i]);
        else if (argument == "-display")
            found.display = QString::fromLocal8Bit(argv[++i]);
    }
    return found;
}

// Why the platform `name` did not start: its plugin or the display it connects to.
QString platformFault(const QString &name, const QStringList &plugins)
{
    const bool wayland = name.startsWith(QStringLiteral("wayland"));
    if (!plugins.contains(name)) {
        return wayland ? QStringLiteral("Qt's Wayland platform plugin is not installed (Debian "
                                        "package qt6-wayland)")
                       : QStringLiteral("Qt has no platform plugin \"%1\"").arg(name);
    }
    if (name != QStringLiteral("xcb") && !wayland)
        return QStringLiteral("Qt's platform \"%1\" did not start").arg(name);
    const QString system = wayland ? QStringLiteral("Wayland") : QStringLiteral("X11");
    if (!wayland && !platformArguments.display.isEmpty()) {
        return QStringLiteral("cannot connect to the X11 display -display %1")
            .arg(platformArguments.display);
    }
    const char *variable = wayland ? "WAYLAND_DISPLAY" : "DISPLAY";
    const QString display = qEnvironmentVariable(variable);
    if (display.isEmpty())
        return QStringLiteral("%1 needs %2, which is not set").arg(system, variable);
    return QStringLiteral("cannot connect to the %1 display %2=%3").arg(system, variable, display);
}

// What keeps Qt from showing windows, in one line. Qt has given up by the time this is asked, so
// the platforms it tried are inferred: those -platform or else QT_QPA_PLATFORM lists, else
// Wayland where WAYLAND_DISPLAY names a display and X11.
QString missingPlatform()
{
    const bool fromCommandLine = !platformArguments.platform.isEmpty();
    const QString requested
        = fromCommandLine ? platformArguments.platform : qEnvironmentVariable("QT_QPA_PLATFORM");
    const QString x11Display = qEnvironmentVariable("DISPLAY");
    const QString waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (requested.isEmpty() && x11Display.isEmpty() && waylandDisplay.isEmpty()
        && platformArguments.display.isEmpty())
        return QStringLiteral("needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY "
                              "is set");
    QStringList tried;
    if (!requested.isEmpty()) {
        for (const QString &entry : requested.split(u';', Qt::SkipEmptyParts))
            tried.append(entry.section(u':', 0, 0));
    } else {
        if (!waylandDisplay.isEmpty())
            tried.append(QStringLiteral("wayland"));
        tried.append(QStringLiteral("xcb"));
    }
    const QStringList plugins = platformPlugins();
    QStringList faults;
    for (const QString &name : std::as_const(tried))
        faults.append(platformFault(name, plugins));
    QString origin;
    if (fromCommandLine)
        origin = QStringLiteral(" (-platform %1)").arg(requested);
    else if (!requested.isEmpty())
        origin = QStringLiteral(" (QT_QPA_PLATFORM=%1)").arg(requested);
    return QStringLiteral("cannot open a window%1: %2").arg(origin, faults.join(u"; "));
}

// What Qt says while it starts its window-system platform is held back until the start has
// worked. If it fails, Qt ends the program with a fatal message and a core dump; the program says
// in one line what is missing instead and ends with status 1.
struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> heldMessages;
QtMessageHandler passOn = nullptr;
QByteArray programName;

void holdStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        heldMessages.append({type, context.category, text});
        return;
    }
    std::fprintf(stderr, "%s: %s\n", programName.constData(), qPrintable(missingPlatform()));
    std::fflush(stderr);
    std::_Exit(1);
}

int &beforeQtStarts(int &argc, char **argv)
{
    // Forms are laid out in device pixels and scaled by their own rule, so Qt must not scale
    // them a second time.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    platformArguments = readPlatformArguments(argc, argv);
    passOn = qInstallMessageHandler(holdStartMessage);
    return argc;
}

// The program's own widgets as assistive technology sees them; Qt's bridge names a window "frame".
QAccessibleInterface *createAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == u"TMemo")
        return new TMemoAccessible(static_cast<TMemo *>(object));
    if (className == u"TVrDemoButton")
        return new TVrDemoButtonAccessible(static_cast<TVrDemoButton *>(object));
    auto *widget = static_cast<QWidget *>(object);
    if (className == u"TForm" && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

void afterQtStarted()
{
    qInstallMessageHandler(passOn);
    for (const HeldMessage &message : std::as_const(heldMessages))
        passOn(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
               message.text);
    heldMessages.clear();
    reportKeyRepeatsAsPresses();
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(beforeQtStarts(argc, argv), argv)
{
    afterQtStarted();
    // Only closing the main form ends the program; a closed dialog must not.
    setQuitOnLastWindowClosed(false);
    // The program keeps nothing between runs, and its two file dialogs share nothing. Qt's file
    // dialog would keep its folder history and view in the user's Qt settings, synced to the disk
    // as it closes. No settings can be made below a file, so each dialog starts from Qt's
    // defaults and closing one writes nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    // Forms ask for MS Sans Serif, as wide as Arial. Fontconfig's usual stand-in, DejaVu Sans,
    // is a tenth wider and would push captions past their design extent.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // Past a limit on file size (ulimit -f, a service's LimitFSIZE) the kernel would end the
    // program in the middle of a save, its text lost; ignored, the write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt keeps the first interface it makes for an object, so the factory comes before any widget.
    QAccessible::installFactory(&createAccessible);
    Application = this;
}

TApplication::~TApplication()
{
    m_forms.clear();
    Application = nullptr;
}

void TApplication::Initialize() { }

QString TApplication::title() const
{
    return applicationName();
}

// The title names the program on the desktop: it becomes the window class and captions the
// message boxes, while the main form keeps its own caption.
void TApplication::setTitle(const QString &title)
{
    setApplicationName(title);
}

QWidget *TApplication::ownerWindow()
{
    if (QWidget *window = activeWindow())
        return window;
    return Application ? Application->mainForm() : nullptr;
}

void TApplication::addForm(std::unique_ptr<TForm> form)
{
    if (!m_mainForm)
        m_mainForm = form.get();
    m_forms.push_back(std::move(form));
}

void TApplication::Run()
{
    // The end of the session is never refused: unlike a quit, which closes the windows first
    // and stops if one will not close, it ends every event loop at once.
    const SessionEndSignals sessionEnd;
    connect(&sessionEnd, &SessionEndSignals::ending, this, [] { QCoreApplication::exit(0); });
    if (m_mainForm)
        m_mainForm->show();
    exec();
}

void TApplication::Terminate()
{
    postEvent(this, new QEvent(QEvent::Quit));
}

std::string TApplication::ErrorText(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException();
        return false;
    }
}

void TApplication::HandleException() noexcept
{
    if (QWidget *grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
        QEvent cancel(QEvent::UngrabMouse);
        sendEvent(grabber, &cancel);
    }
    try {
        throw;
    } catch (const EAbort &) {
    } catch (const Exception &exception) {
        showException(exception.Message());
    } catch (const std::bad_alloc &) {
        showException("Out of memory");
    } catch (const std::exception &exception) {
        showException(exception.what());
    } catch (...) {
        showException({});
    }
}

void TApplication::showException(const std::string &message)
{
    // A failure while the box is up, such as a paint that fails again behind it, must not
    // stack a second box on the first.
    if (m_showingException)
        return;
    m_showingException = true;
    TMessageForm box(QString::fromLocal8Bit(ErrorText(message)), QMessageBox::Critical);
    box.exec();
    m_showingException = false;
}
