// Cold start: the program's main block, timed from the moment the parent started this process
// (its NowMs() reading, the one argument) to the end of the main window's first paint.
#include "Clock.h"
#include "PaintWatch.h"
#include "ProgramIdentity.h"
#include "TApplication.h"
#include "Unit1.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const double spawned = argc > 1 ? std::atof(argv[1]) : NowMs();
    TApplication application(argc, argv);

    // A paint event is handled with the rest of its window's paint and the flush to the
    // screen; a zero timer runs once all of that is done.
    PaintWatch paints(&application);
    QObject::connect(&paints, &PaintWatch::paintBegins, &application, [&] {
        if (paints.count() == 1) {
            QTimer::singleShot(0, &application, [&] {
                std::printf("{\"start\": %.3f}\n", NowMs() - spawned);
                Application->Terminate();
            });
        }
    });

    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
