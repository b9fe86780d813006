/*
 * Sets up the application and its identity, creates the main form, then runs its event loop.
 */
#include "ProgramIdentity.h"
#include "TApplication.h"
#include "Unit1.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    SetProgramIdentity(application);
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
