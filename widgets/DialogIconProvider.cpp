#include "DialogIconProvider.h"

#include <QFileInfo>
#include <QMimeType>

QString DialogIconProvider::type(const QFileInfo &info) const
{
    if (!info.isFile() || info.size() != 0)
        return QFileIconProvider::type(info);
    const QMimeType mimeType = m_mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    return mimeType.comment().isEmpty() ? mimeType.name() : mimeType.comment();
}
