#include "TOpenDialog.h"

#include "DialogIconProvider.h"
#include "DialogPlacement.h"
#include "ScopeExit.h"
#include "TApplication.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

// Centred across the monitor, its top at a third of the room left.
QPoint placeOnMonitor(const QRect &monitor, const QSize &size)
{
    return {monitor.left() + (monitor.width() - size.width()) / 2,
            monitor.top() + (monitor.height() - size.height()) / 3};
}

} // namespace

TOpenDialog::TOpenDialog(QObject *owner) : TOpenDialog(QFileDialog::AcceptOpen, owner) { }

TOpenDialog::TOpenDialog(QFileDialog::AcceptMode mode, QObject *owner)
    : QObject(owner), m_acceptMode(mode)
{ }

QStringList TOpenDialog::nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        result.append(parts.at(i) + QStringLiteral(" (") + patterns.replace(u';', u' ') + u')');
    }
    return result;
}

bool TOpenDialog::Execute()
{
    QWidget *owner = TApplication::ownerWindow();
    // Qt Widgets drops an activation that comes while a popup is open, and the completions of the
    // name field can outlast the dialog's own window: the owner would get the keyboard from the
    // window system, yet no widget would have the focus, for the keys or for a screen reader.
    const ScopeExit reactivate([owner = QPointer<QWidget>(owner)] {
        if (owner && !QApplication::activeWindow()
            && owner->windowHandle() == QGuiApplication::focusWindow())
            QApplication::setActiveWindow(owner);
    });
    DialogIconProvider icons;
    QFileDialog dialog(owner, m_title);
    dialog.setIconProvider(&icons);
    // Qt's own dialog behaves the same on every desktop.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails
                      | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(m_acceptMode);
    // Names that do not exist are accepted; opening them is what fails.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(m_filter));
    dialog.setWindowModality(Qt::ApplicationModal);

    // A bare name starts in the current folder, a full path in its own.
    const QFileInfo start(m_fileName);
    dialog.setDirectory(start.absolutePath());
    dialog.selectFile(start.fileName());

    auto *placement = new DialogPlacement(&dialog, &placeOnMonitor);
    // No larger than the monitor, where the buttons would be out of reach.
    dialog.resize(dialog.sizeHint().boundedTo(placement->room()));
    placement->place();

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    m_fileName = files.constFirst();
    return true;
}
