#include "ProgramIdentity.h"

#include "TApplication.h"

#include <QIcon>

void SetProgramIdentity(TApplication &application)
{
    application.setTitle(QStringLiteral("Ivrel dunmere's Quillbox"));
    // What the program file carries on other systems: its icon and its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/ui/icons/Quillbox.xpm")));
}
