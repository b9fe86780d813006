/*
 * Builds a text area's right-click menu from the memo's state at the moment it is made: each entry
 * gets its theme icon and object name from one name, its shortcut text where the desktop shows
 * shortcuts, and a connection to the memo's slot. Nothing is enabled or disabled later, so a menu
 * reflects the state it was built in.
 */
#include "TMemoContextMenu.h"

#include "TMemo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QStyleHints>

namespace {

// An empty sequence, as QKeySequence::UnknownKey gives for Delete, leaves the text as it is;
// otherwise a tab sets the shortcut apart from the text.
QString withShortcut(const QString &text, QKeySequence::StandardKey key)
{
    const QKeySequence sequence(key);
    if (sequence.isEmpty() || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return text;
    return text + u'\t' + sequence.toString(QKeySequence::NativeText);
}

} // namespace

TMemoContextMenu::TMemoContextMenu(TMemo *memo, QWidget *parent) : QMenu(parent)
{
    const auto add = [this, memo](const QString &text, QKeySequence::StandardKey key,
                                  const char *name, bool enabled, void (TMemo::*slot)()) {
        QAction *action
            = addAction(QIcon::fromTheme(QLatin1StringView(name)), withShortcut(text, key));
        action->setObjectName(QLatin1StringView(name));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, memo, slot);
    };
    const bool selection = memo->hasSelection();
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    add(tr("&Undo"), QKeySequence::Undo, "edit-undo", memo->isUndoAvailable(), &TMemo::undo);
    add(tr("&Redo"), QKeySequence::Redo, "edit-redo", memo->isRedoAvailable(), &TMemo::redo);
    addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, "edit-cut", selection, &TMemo::cut);
    add(tr("&Copy"), QKeySequence::Copy, "edit-copy", selection, &TMemo::copy);
    add(tr("&Paste"), QKeySequence::Paste, "edit-paste", clipboard && clipboard->hasText(),
        &TMemo::paste);
    add(tr("Delete"), QKeySequence::UnknownKey, "edit-delete", selection, &TMemo::deleteSelection);
    addSeparator();
    // Enabled only where there is text that the selection does not already cover: with a length of
    // 10, a selection of 0 to 10 disables it, 0 to 9 enables it.
    add(tr("Select All"), QKeySequence::SelectAll, "select-all",
        memo->length() > 0 && (memo->selectionStart() > 0 || memo->selectionEnd() < memo->length()),
        &TMemo::selectAll);
}
