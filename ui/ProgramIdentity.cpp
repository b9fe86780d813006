#include "ProgramIdentity.h"

#include "TApplication.h"

#include <QIcon>
#include <QPixmap>

// Built in and decoded as they are: read as a file, an icon has QImageReader load every image
// format plugin to learn its format, some milliseconds of the start.
#include "icons/Quillbox.xpm"

void SetProgramIdentity(TApplication &application)
{
    application.setTitle(QStringLiteral("Ivrel dunmere's Quillbox"));
    // What the program file carries on other systems: its icon and its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QPixmap(Quillbox_xpm)));
}
