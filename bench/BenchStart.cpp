// Cold start: from the moment the parent started this process (its NowMs() reading, the first
// argument) to the end of the first paint of the program's main window; with `bare WIDTH HEIGHT`
// after it, of a bare Qt window of that size instead, the reference the parent measures beside
// it. Prints the milliseconds and the window's size as one JSON object.
#include "Clock.h"
#include "Figures.h"
#include "PaintWatch.h"
#include "ProgramIdentity.h"
#include "TApplication.h"
#include "Unit1.h"

#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

// Prints the figures once the first paint of `window` is done, and ends the event loop. A paint
// event is handled with the rest of its window's paint and the flush to the screen; a zero timer
// runs once all of that is done.
void ReportFirstPaint(QApplication &application, const QWidget *window, double spawned)
{
    auto *paints = new PaintWatch(&application);
    QObject::connect(paints, &PaintWatch::paintBegins, &application, [=, &application] {
        if (paints->count() == 1) {
            QTimer::singleShot(0, &application, [=, &application] {
                PrintFigures({{"start", NowMs() - spawned},
                              {"width", window->width()},
                              {"height", window->height()}});
                application.quit();
            });
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    const double spawned = argc > 1 ? std::atof(argv[1]) : NowMs();
    if (argc == 5 && std::strcmp(argv[2], "bare") == 0) {
        QApplication application(argc, argv);
        QWidget window;
        window.resize(std::atoi(argv[3]), std::atoi(argv[4]));
        ReportFirstPaint(application, &window, spawned);
        window.show();
        return application.exec();
    }

    TApplication application(argc, argv);
    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    ReportFirstPaint(application, Form1, spawned);
    Application->Run();
    return 0;
}
