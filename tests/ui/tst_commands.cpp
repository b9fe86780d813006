/*
 * Drives the main window's command buttons through Qt Test and checks the file dialogs and message
 * boxes they raise, the files written and the text area's contents. init gives each test a new
 * temporary folder, made current, and a newly shown main window stored in the program's global
 * Form1. cleanup clears Form1 before deleting the window, restores the starting folder, removes
 * the temporary one and checks that no modal widget is left open. Dialogs are answered from
 * handlers passed to ModalWatcher: dialogState records a file dialog's settings, listing reads its
 * folder view, and answer types a name or cancels.
 */
#include "ModalWatcher.h"
#include "OpenedFiles.h"
#include "TestFiles.h"
#include "TestMain.h"
#include "Unit1.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Snapshot of a file dialog's settings and what it shows, taken while the dialog is open so the
// test can compare it after the click that raised it returns; dialogState leaves listing empty,
// and callers fill it from the list view.
struct DialogState
{
    QString title;
    QString folder;
    QString name;
    QStringList filters;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::Options options;
    Qt::WindowModality modality = Qt::NonModal;
    QRect frame;
    QStringList listing;
};

// Reads each field except listing from the open dialog. The name field is looked up by object
// name, while a missing type combo just leaves filters empty. The frame includes the window
// border, which is what the centring check in dialogs measures.
DialogState dialogState(QFileDialog *dialog)
{
    DialogState state;
    state.title = dialog->windowTitle();
    state.folder = dialog->directory().absolutePath();
    state.name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->text();
    if (auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_s)) {
        for (int i = 0; i < types->count(); ++i)
            state.filters.append(types->itemText(i));
    }
    state.acceptMode = dialog->acceptMode();
    state.fileMode = dialog->fileMode();
    state.options = dialog->options();
    state.modality = dialog->windowModality();
    state.frame = dialog->frameGeometry();
    return state;
}

// The names the dialog lists in its folder, in order.
QStringList listing(QFileDialog *dialog)
{
    // Rows are read under the view's root index, the folder shown, so entries of other folders the
    // model may hold are not counted.
    const auto *view = dialog->findChild<QListView *>(u"listView"_s);
    const QAbstractItemModel *model = view->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names.append(model->index(row, 0, view->rootIndex()).data().toString());
    // Sorted so the comparison depends neither on the order in which the background folder read
    // adds rows nor on the view's sort order.
    names.sort();
    return names;
}

// Types `name` into the dialog's name field and presses Enter, or presses Esc for none.
void answer(QFileDialog *dialog, const QString &name)
{
    // Callers pass QString() to cancel; Esc goes to the dialog itself, which rejects it.
    if (name.isNull()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    // The dialog follows what is typed into its name field as a user's only once it has put the
    // focus there.
    QVERIFY(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    // Selecting first makes the typed name replace the preset name instead of being added to it,
    // which would turn "effects" into "effectssaved.fxp".
    edit->selectAll();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// Qt Test runs each private slot as a test function, wrapped by init and cleanup; a slot ending in
// _data supplies the rows of the test of the same name.
class tst_Commands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogs_data();
    void dialogs();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void openLoadsAndRemembers();
    void failureShowsError_data();
    void failureShowsError();
    void fileSizeLimitFailsSave();
    void saveReplacesWithoutQuestion();
    void saveThenOpenStartsFromOwnName();
    void info();
    void dialogsKeepNothing();
    void dialogsReadNoEmptyFile();
    void ownerActiveAfterDialogWithPopup();
    void closeEndsProgram();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QByteArray read(const QString &name) const;

    // Optional so that init can create a new temporary folder per test and cleanup can delete it
    // after the current folder has moved off it.
    std::optional<QTemporaryDir> m_dir;
    // The folder current when the test program started, restored in cleanup before the temporary
    // folder is removed.
    QString m_startFolder;
    // Owns the main window; the global Form1 only points at it.
    std::unique_ptr<TForm1> m_form;
};

void tst_Commands::initTestCase()
{
    m_startFolder = QDir::currentPath();
}

void tst_Commands::init()
{
    // A fresh current folder for every test, which the dialogs start in.
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // A fresh main window for every test, where the program keeps it.
    m_form = std::make_unique<TForm1>();
    Form1 = m_form.get();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

void tst_Commands::cleanup()
{
    // Form1 is cleared first so nothing reaches the window through the global while it is being
    // destroyed.
    Form1 = nullptr;
    m_form.reset();
    // The current folder moves back before the temporary folder goes, so the folder being deleted
    // is not the process's current one.
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
    // A dialog left open by a failed handler would block later tests; this check makes it fail
    // here instead.
    QVERIFY(!QApplication::activeModalWidget());
}

// Writes bytes to a file in the test's temporary folder and returns its full path; a failed write
// stops the whole test program through qFatal instead of failing one test.
QString tst_Commands::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    if (!WriteFile(path, bytes))
        qFatal("cannot write %s", qPrintable(name));
    return path;
}

// Reads a file of the temporary folder back whole, for comparison with expected bytes.
QByteArray tst_Commands::read(const QString &name) const
{
    return ReadFile(m_dir->filePath(name));
}

// One row per dialog, open and save-as, with the title, single filter entry and preset name each
// should show.
void tst_Commands::dialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::newRow("open") << false << u"Open effects.fxp"_s << u"Effects.fxp"_s << u"effects"_s;
    QTest::newRow("save") << true << u"Save the effects.fxp"_s << u"effects.fxp"_s
                          << u"effects.fxp"_s;
}

// Raises the dialog once, records its state while open, cancels it, and checks the record after
// the click returns.
void tst_Commands::dialogs()
{
    QFETCH(bool, save);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, name);

    // The dialog starts in the current folder, here one with names with and without "fxp" in
    // them, and a folder.
    QVERIFY(QDir(m_dir->path()).mkpath(u"listing/presets"_s));
    // Only listing/presets is a folder. Of the files, effects.fx and notes.txt have no "fxp" in
    // their names.
    for (const QString &file :
         {u"effects.fxp"_s, u"backup.fxp.old"_s, u"fxpnotes"_s, u"notes.txt"_s, u"effects.fx"_s}) {
        write(u"listing/"_s + file, "x");
    }
    // The current folder moves into listing so that the dialog starts there.
    QVERIFY(QDir::setCurrent(m_dir->filePath(u"listing"_s)));
    // Already in the sorted order listing returns: the three names holding "fxp" and the folder,
    // without notes.txt and effects.fx.
    const QStringList listed {u"backup.fxp.old"_s, u"effects.fxp"_s, u"fxpnotes"_s, u"presets"_s};

    DialogState state;
    ModalWatcher watcher([&](QFileDialog *dialog) {
        state = dialogState(dialog);
        // The folder is read in the background; a listing that never comes right is compared as
        // it stands after the wait.
        static_cast<void>(QTest::qWaitFor([&] { return listing(dialog) == listed; }));
        state.listing = listing(dialog);
        answer(dialog, QString());
    });
    // VrDemoButton4 raises the save dialog and VrDemoButton1 the open dialog; the click returns
    // once the modal dialog has closed.
    QTest::mouseClick(save ? Form1->VrDemoButton4 : Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);

    QCOMPARE(state.title, title);
    QCOMPARE(state.filters, QStringList {filter});
    QCOMPARE(state.name, name);
    // The dialog's folder must be the current folder, listing, and not the temporary folder's
    // root.
    QCOMPARE(state.folder, QDir::currentPath());
    QCOMPARE(state.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile even for open, so a name that does not exist can be typed and passed to the program,
    // as failureShowsError relies on.
    QCOMPARE(state.fileMode, QFileDialog::AnyFile);
    QVERIFY(state.options.testFlag(QFileDialog::DontUseNativeDialog));
    QVERIFY(state.options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(state.modality, Qt::ApplicationModal);
    // Centred across and a third of the way down the screen: on a 1920 by 1080 screen, a 600 by
    // 400 frame must start at (660, 226), 680 / 3 rounding down.
    const QRect monitor = Form1->screen()->geometry();
    QCOMPARE(state.frame.topLeft(),
             QPoint(monitor.left() + (monitor.width() - state.frame.width()) / 2,
                    monitor.top() + (monitor.height() - state.frame.height()) / 3));

    // The pattern lists every name holding "fxp", and folders.
    QCOMPARE(TOpenDialog::nameFilters(u"Effects.fxp|*fxp*"_s),
             QStringList {u"Effects.fxp (*fxp*)"_s});
    // Compared here rather than inside the handler, because a failing QCOMPARE returns from the
    // handler before answer and would leave the dialog open.
    QCOMPARE(state.listing, listed);
}

void tst_Commands::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

// Cancelling either dialog must leave the text area, both dialogs' preset names and the folder as
// they were.
void tst_Commands::cancelChangesNothing()
{
    QFETCH(bool, save);
    Form1->Memo1->setPlainText(u"kept"_s);
    ModalWatcher watcher([](QFileDialog *dialog) { answer(dialog, QString()); });
    QTest::mouseClick(save ? Form1->VrDemoButton4 : Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);
    QCOMPARE(Form1->Memo1->toPlainText(), u"kept"_s);
    // The presets a new window starts with, as the dialogs test also expects: "effects" for open,
    // "effects.fxp" for save.
    QCOMPARE(Form1->OpenDialog1->fileName(), u"effects"_s);
    QCOMPARE(Form1->SaveDialog1->fileName(), u"effects.fxp"_s);
    // Cancelling the save creates no file under the preset name.
    QVERIFY(!QFile::exists(m_dir->filePath(u"effects.fxp"_s)));
}

// Opens a file in a subfolder, then checks that the next open dialog starts in that subfolder with
// the file's name preset.
void tst_Commands::openLoadsAndRemembers()
{
    QDir(m_dir->path()).mkdir(u"sub"_s);
    // Unix line ends and a byte above 127, so the load can be seen to turn LF into CR LF and keep
    // that byte as it is.
    const QString path = write(u"sub/effects.fxp"_s, "speed=1\nrate=\xe9");

    QStringList startedIn;
    ModalWatcher watcher([&](QFileDialog *dialog) {
        const DialogState state = dialogState(dialog);
        startedIn.append(state.folder + u'|' + state.name);
        // The first dialog is given the full path; the second is cancelled once its start is
        // recorded.
        answer(dialog, startedIn.size() == 1 ? path : QString());
    });
    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    // Text() joins lines with CR LF and adds none after the last line.
    QCOMPARE(Form1->Memo1->lines()->Text(), std::string("speed=1\r\nrate=\xe9"));
    // The open dialog keeps the full path it returned, which sets where and with what name the
    // next one starts.
    QCOMPARE(Form1->OpenDialog1->fileName(), path);

    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(startedIn,
             QStringList({QDir::currentPath() + u"|effects"_s,
                          m_dir->filePath(u"sub"_s) + u"|effects.fxp"_s}));
}

// Paths inside folders that do not exist in the temporary folder, so both opening and creating the
// file fail.
void tst_Commands::failureShowsError_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    QTest::newRow("open a missing file")
        << false << u"no such folder/effects"_s << u"Cannot open file "_s;
    QTest::newRow("save into a missing folder")
        << true << u"missing folder/out.fxp"_s << u"Cannot create file "_s;
}

// Answers the dialog with a failing path, records the error box's text and confirms it; two modal
// windows are expected, the dialog and then the box.
void tst_Commands::failureShowsError()
{
    QFETCH(bool, save);
    QFETCH(QString, path);
    QFETCH(QString, message);

    Form1->Memo1->setPlainText(u"unchanged"_s);
    const QString target = m_dir->filePath(path);
    QString error;
    ModalWatcher watcher([&](QFileDialog *dialog) { answer(dialog, target); },
                         [&](QMessageBox *box) {
                             error = box->text();
                             QTest::keyClick(box, Qt::Key_Return);
                         });
    QTest::mouseClick(save ? Form1->VrDemoButton4 : Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 2);
    QCOMPARE(error, message + target + u'.');
    // A failed open or save leaves the text area as it was.
    QCOMPARE(Form1->Memo1->toPlainText(), u"unchanged"_s);
}

// Makes a save fail part way by lowering the process's soft file size limit, so the file is
// created but the write is cut short.
void tst_Commands::fileSizeLimitFailsSave()
{
    constexpr rlim_t Limit = 4096;
    rlimit unlimited {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &unlimited) == 0);
    // A soft limit cannot be set above the hard limit, so a hard limit below 4096 bytes skips the
    // test.
    if (unlimited.rlim_max != RLIM_INFINITY && unlimited.rlim_max < Limit)
        QSKIP("the hard limit on file size is below the test's");
    // 12288 characters, three times the limit, so the save must run into it.
    const QString text(3 * Limit, u'x');
    Form1->Memo1->setPlainText(text);
    QString error;
    ModalWatcher watcher([&](QFileDialog *dialog) { answer(dialog, u"big.fxp"_s); },
                         [&](QMessageBox *box) {
                             error = box->text();
                             QTest::keyClick(box, Qt::Key_Return);
                         });
    {
        // Only the soft limit changes; the hard limit stays, so the soft one can be raised back
        // afterwards.
        rlimit limited = unlimited;
        limited.rlim_cur = Limit;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
        // The guard restores the limit when this scope ends, even if a check inside the click's
        // handlers fails.
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &unlimited); });
        // Both the dialog and the error box are handled inside this scope, while the limit is in
        // force.
        QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    }
    QCOMPARE(watcher.seen(), 2);
    QCOMPARE(error, u"Stream write error."_s);
    // The file keeps exactly the 4096 bytes written before the limit stopped the write.
    QCOMPARE(read(u"big.fxp"_s).size(), qsizetype(Limit));
    // The text area keeps its text after the failed save.
    QCOMPARE(Form1->Memo1->toPlainText(), text);
}

// Saves over a longer existing file without any confirmation box, then saves under a name typed
// without an extension.
void tst_Commands::saveReplacesWithoutQuestion()
{
    // Longer than the new text, so leftover old bytes would show if the file were not truncated.
    write(u"effects.fxp"_s, "old contents that are longer");
    Form1->Memo1->setPlainText(u"new\ntext"_s);
    // takeFirst gives the first dialog "effects.fxp" and the second "notes".
    QStringList names {u"effects.fxp"_s, u"notes"_s};
    ModalWatcher watcher([&](QFileDialog *dialog) { answer(dialog, names.takeFirst()); });
    QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    // Only the file dialog was seen: no overwrite question was asked.
    QCOMPARE(watcher.seen(), 1);
    // The text's LF is written as CR LF.
    QCOMPARE(read(u"effects.fxp"_s), QByteArray("new\r\ntext"));
    QCOMPARE(Form1->SaveDialog1->fileName(), m_dir->filePath(u"effects.fxp"_s));

    // A typed name gets no extension.
    QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 2);
    QCOMPARE(read(u"notes"_s), QByteArray("new\r\ntext"));
}

// Each dialog keeps its own preset name: saving under a new name does not carry over to the open
// dialog.
void tst_Commands::saveThenOpenStartsFromOwnName()
{
    Form1->Memo1->setPlainText(u"x"_s);
    QString openName;
    ModalWatcher watcher([&](QFileDialog *dialog) {
        // One handler serves both dialogs, told apart by accept mode.
        if (dialog->acceptMode() == QFileDialog::AcceptSave) {
            answer(dialog, u"saved.fxp"_s);
        } else {
            openName = dialogState(dialog).name;
            answer(dialog, QString());
        }
    });
    QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(openName, u"effects"_s);
    QCOMPARE(Form1->OpenDialog1->fileName(), u"effects"_s);
}

// The info button raises two message boxes in turn; for each, the test records title, text, icon,
// button labels and whether the first box still existed.
void tst_Commands::info()
{
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
        bool firstStillOpen;
    };
    QList<Box> boxes;
    QPointer<QWidget> first;
    ModalWatcher watcher([&](QMessageBox *box) {
        QStringList buttons;
        for (QAbstractButton *button : box->buttons())
            buttons.append(button->text().remove(u'&'));
        // firstStillOpen is read before first is set, so it is false for the first box; for the
        // second it tells whether the first box's widget had not yet been deleted.
        boxes.append({box->windowTitle(), box->text(), box->icon(), buttons, !first.isNull()});
        if (!first)
            first = box;
        // Enter closes the first, Esc the second.
        QTest::keyClick(box, boxes.size() == 1 ? Qt::Key_Return : Qt::Key_Escape);
    });
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).text, u"Programmed by dunmere ivrel , skarbolt"_s);
    QCOMPARE(boxes.at(1).text, u"Arbeitszeit : 5-6 Tage"_s);
    for (const Box &box : boxes) {
        QCOMPARE(box.title, u"Ivrel dunmere's Quillbox"_s);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QStringList {u"OK"_s});
    }
    // The second box appears only after the first has been destroyed, not merely hidden.
    QVERIFY(!boxes.at(1).firstStillOpen);
}

// Qt's file dialog keeps its folder history in the user's Qt settings; this program keeps it
// nowhere, so the dialogs share no folder and a run leaves none for the next.
void tst_Commands::dialogsKeepNothing()
{
    // Each dialog is sent here before it is cancelled, so a history kept between dialogs would
    // list it in the next one.
    const QString visited = QDir(m_dir->path()).filePath(u"visited"_s);
    QVERIFY(QDir().mkpath(visited));
    QList<QStringList> histories;
    ModalWatcher watcher([&](QFileDialog *dialog) {
        histories.append(dialog->history());
        dialog->setDirectory(visited);
        answer(dialog, QString());
    });
    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 3);
    // Each dialog has been in its starting folder alone.
    QCOMPARE(histories, QList<QStringList>(3, {m_dir->path()}));

    // No key at all in the user's Qt settings, so none of the three dialogs wrote its state there.
    QSettings qtSettings(QSettings::UserScope, u"QtProject"_s);
    QCOMPARE(qtSettings.allKeys(), QStringList());
}

// An empty file may be a pseudo file, whose read never ends; the dialogs list it unread.
void tst_Commands::dialogsReadNoEmptyFile()
{
    // Zero bytes: the case the dialogs must list without reading.
    write(u"empty.fxp"_s, QByteArray());
    write(u"notes.fxp"_s, "typed by its text");
    // Set up before the click so the dialog's reads in this folder fall within the watch.
    OpenedFiles opened(m_dir->path());
    QVERIFY(opened.isWatching());

    ModalWatcher watcher([&](QFileDialog *dialog) {
        // Waits for both names, so the background folder read and any type reads are done before
        // the dialog is cancelled.
        QTRY_COMPARE(listing(dialog), QStringList({u"empty.fxp"_s, u"notes.fxp"_s}));
        answer(dialog, QString());
    });
    QTest::mouseClick(Form1->VrDemoButton1, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);

    const QStringList names = opened.take();
    // The file with text is read for its type, so the watch sees the dialog's reads.
    QVERIFY(names.contains(u"notes.fxp"_s));
    QVERIFY(!names.contains(u"empty.fxp"_s));
}

// The name field's completions can still be open as the dialog goes, when the window system
// hands the activation back to the main window. The main window must then be active again, its
// focus where it was, for the keys and for a screen reader.
void tst_Commands::ownerActiveAfterDialogWithPopup()
{
    write(u"effects.fxp"_s, "x");
    Form1->VrDemoButton4->setFocus();
    ModalWatcher watcher([&](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
        edit->clear();
        // Typing the start of the existing file's name makes the name field open its completion
        // popup.
        QTest::keyClicks(edit, u"eff"_s);
        QTRY_VERIFY(QApplication::activePopupWidget());
        // As a screen reader's key handling can: past the completions, which stay open.
        dialog->reject();
        // Activation is handed back to the main window while the popup may still be open, as the
        // window system would do.
        Form1->activateWindow();
        QCoreApplication::processEvents();
    });
    QTest::mouseClick(Form1->VrDemoButton4, Qt::LeftButton);
    QCOMPARE(watcher.seen(), 1);
    // After the dialog ends, no popup may remain, the main window must be active and the focus
    // back on the save button.
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(QApplication::activeWindow(), Form1);
    QCOMPARE(QApplication::focusWidget(), Form1->VrDemoButton4);
}

void tst_Commands::closeEndsProgram()
{
    // The main form is the first one the application object creates, and it keeps it to the end.
    m_form.reset();
    // m_form was reset first, so CreateForm sets Form1 itself and the window is not also owned by
    // the test.
    Application->CreateForm(Form1);
    QCOMPARE(Application->mainForm(), Form1);
    Form1->Memo1->setPlainText(u"unsaved text"_s);
    // Queued until the event loop runs, so the close button is clicked from inside Run.
    QTimer::singleShot(0, Form1, [] { QTest::mouseClick(Form1->VrDemoButton3, Qt::LeftButton); });
    // Run returns only when the program's loop ends; reaching the checks shows the close ended it
    // with no modal question about the unsaved text.
    Application->Run();
    QVERIFY(!Form1->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QUILLBOX_TEST_MAIN(tst_Commands)
#include "tst_commands.moc"
