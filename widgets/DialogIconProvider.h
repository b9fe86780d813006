#pragma once

#include <QFileIconProvider>
#include <QMimeDatabase>

// The file dialogs' icons and types as Qt gives them, except that an empty file is typed by its
// name alone. Qt reads a file to learn its type, on the dialog's own thread; the files of /proc
// are empty to stat and made as they are read, and a read of /proc/kmsg (root's alone) waits for
// the kernel's next message.
class DialogIconProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override;

private:
    QMimeDatabase m_mimeTypes;
};
