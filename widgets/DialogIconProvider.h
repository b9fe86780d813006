#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

#include <optional>

// The file dialogs' icons and types as Qt gives them, except that an empty file is typed by its
// name alone. Qt reads a file to learn its type, on the dialog's own thread, for its type and,
// under some desktops' themes, for its icon; the files of /proc are empty to stat and made as
// they are read, and a read of /proc/kmsg (root's alone) waits for the kernel's next message.
class DialogIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    // The type of a file that must not be read, by its name; none for the others.
    std::optional<QMimeType> typeByName(const QFileInfo &info) const;

    QMimeDatabase m_mimeTypes;
};
