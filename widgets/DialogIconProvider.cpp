/*
 * Gives the file dialogs icons and type names, typing an empty regular file by its extension alone
 * and leaving every other file to QFileIconProvider.
 */
#include "DialogIconProvider.h"

#include <QFileInfo>
#include <QIcon>
#include <QMimeType>

QIcon DialogIconProvider::icon(const QFileInfo &info) const
{
    const std::optional<QMimeType> mimeType = typeByName(info);
    if (!mimeType)
        return QFileIconProvider::icon(info);
    // A theme without an icon for the type gets the plain file icon.
    return QIcon::fromTheme(mimeType->iconName(), QFileIconProvider::icon(File));
}

QString DialogIconProvider::type(const QFileInfo &info) const
{
    const std::optional<QMimeType> mimeType = typeByName(info);
    if (!mimeType)
        return QFileIconProvider::type(info);
    return mimeType->comment().isEmpty() ? mimeType->name() : mimeType->comment();
}

std::optional<QMimeType> DialogIconProvider::typeByName(const QFileInfo &info) const
{
    if (!info.isFile() || info.size() != 0)
        return std::nullopt;
    return m_mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
}
