#pragma once

#include <QApplication>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TForm;

// The application object: owns the forms, runs the event loop and shows every failure that
// escapes the handling of an event in the error box.
class TApplication : public QApplication
{
    Q_OBJECT
    Q_PROPERTY(QString Title READ title WRITE setTitle)

public:
    // Starts Qt on the window system the environment names. Where Qt cannot, it says in one line
    // on stderr what is missing and ends the process with status 1.
    TApplication(int &argc, char **argv);
    ~TApplication() override;

    // Part of the main block's interface: called first, before the title is set, the forms are
    // created and Run() starts. Nothing here needs setting up that early, so it does nothing.
    void Initialize();

    QString title() const;
    void setTitle(const QString &title);

    // Builds a form; the first one becomes the main form, whose closing ends Run().
    template<class Form>
    void CreateForm(Form *&reference)
    {
        reference = nullptr;
        auto form = std::make_unique<Form>();
        reference = form.get();
        addForm(std::move(form));
    }

    TForm *mainForm() const { return m_mainForm; }

    // The window a dialog belongs to: the active window, else the main form, else none.
    static QWidget *ownerWindow();

    // Shows the main form and processes events until Terminate().
    void Run();
    // Asks the event loop to end once the current event is handled.
    void Terminate();

    // Runs one event's work; an exception that escapes it goes to the error box instead of
    // unwinding through Qt, which is not exception-safe.
    template<class Work>
    void HandleEvent(Work &&work) noexcept
    {
        try {
            std::forward<Work>(work)();
        } catch (...) {
            HandleException();
        }
    }

    // Shows the exception being handled in the error box. Call it from a catch block only.
    void HandleException() noexcept;

    // Handles the event; an exception that escapes its handling goes to the error box.
    bool notify(QObject *receiver, QEvent *event) override;

    // The error box's text for `message`: a period is added after a last byte above '.'.
    static std::string ErrorText(std::string message);

private:
    void addForm(std::unique_ptr<TForm> form);
    void showException(const std::string &message);

    std::vector<std::unique_ptr<TForm>> m_forms;
    TForm *m_mainForm = nullptr;
    bool m_showingException = false;
};

// The one application object, set while it exists.
extern TApplication *Application;
