#include "TApplication.h"
#include "Unit1.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    Application->Initialize();
    Application->setTitle(QStringLiteral("Ivrel dunmere's Quillbox"));
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
