#include "TApplication.h"
#include "Unit1.h"

#include <QIcon>

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    // What the program file carries on other systems: its icon and its desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUILLBOX_APP_ID));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icons/Quillbox.xpm")));

    Application->Initialize();
    Application->setTitle(QStringLiteral("Ivrel dunmere's Quillbox"));
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
