#include "TApplication.h"

#include "EAbort.h"
#include "Exception.h"
#include "TForm.h"
#include "TMemo.h"
#include "TMemoAccessible.h"
#include "TMessageForm.h"
#include "TVrDemoButton.h"
#include "TVrDemoButtonAccessible.h"

#include <QAccessibleWidget>
#include <QSettings>
#include <QWidget>

#include <exception>

TApplication *Application = nullptr;

namespace {

// Forms are laid out in device pixels and scaled by their own rule, so Qt must not scale them
// a second time. The variable has to be set before the application object exists.
int &withoutQtScaling(int &argc)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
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

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(withoutQtScaling(argc), argv)
{
    // Only closing the main form ends the program; a closed dialog must not.
    setQuitOnLastWindowClosed(false);
    // The program keeps nothing between runs. Qt's file dialog would keep its folder history in
    // the user's Qt settings; it goes to a folder of the run's own, removed at the end.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    // Forms ask for MS Sans Serif, as wide as Arial. Fontconfig's usual stand-in, DejaVu Sans,
    // is a tenth wider and would push captions past their design extent.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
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
