#include "ProgramIdentity.h"
#include "TApplication.h"
#include "Unit1.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    // Without a display Qt's X11 and Wayland platforms abort with a core dump; say what is
    // missing instead. Other platforms (offscreen, vnc, ...) need no display.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland"))
        && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("quillbox: needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY "
                   "is set\n",
                   stderr);
        return 1;
    }

    TApplication application(argc, argv);
    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
