/*
 * The main window's constructor builds its widgets from the generated UI, gives the window a
 * built-in icon, and sets each file dialog's caption, filter and starting file name. It then binds
 * four buttons to slots: one loads the memo's lines from a chosen file, another saves them, a
 * third closes the form, and the last shows two message boxes in turn.
 */
#include "Unit1.h"

#include "ShowMessage.h"

#include <QIcon>
#include <QPixmap>

// Built in, as the program's icon is (ProgramIdentity.cpp).
#include "icons/Form1.xpm"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : TForm(parent), OpenDialog1(new TOpenDialog(this)), SaveDialog1(new TSaveDialog(this))
{
    setupUi(this);
    setWindowIcon(QIcon(QPixmap(Form1_xpm)));

    OpenDialog1->setTitle(QStringLiteral("Open effects.fxp"));
    OpenDialog1->setFilter(QStringLiteral("Effects.fxp|*fxp*"));
    OpenDialog1->setFileName(QStringLiteral("effects"));
    SaveDialog1->setTitle(QStringLiteral("Save the effects.fxp"));
    SaveDialog1->setFilter(QStringLiteral("effects.fxp|*fxp*"));
    SaveDialog1->setFileName(QStringLiteral("effects.fxp"));

    bindClick(VrDemoButton1, &TForm1::VrDemoButton1Click);
    bindClick(VrDemoButton3, &TForm1::VrDemoButton3Click);
    bindClick(VrDemoButton4, &TForm1::VrDemoButton4Click);
    bindClick(Button1, &TForm1::Button1Click);

    Loaded();
}

void TForm1::VrDemoButton1Click(QObject *)
{
    // The memo is changed only when the dialog reports that a file was chosen; on cancel it keeps
    // its text.
    if (OpenDialog1->Execute())
        Memo1->lines()->LoadFromFile(OpenDialog1->fileName());
}

void TForm1::VrDemoButton4Click(QObject *)
{
    if (SaveDialog1->Execute())
        Memo1->lines()->SaveToFile(SaveDialog1->fileName());
}

void TForm1::VrDemoButton3Click(QObject *)
{
    Close();
}

void TForm1::Button1Click(QObject *)
{
    ShowMessage(QStringLiteral("Programmed by dunmere ivrel , skarbolt"));
    // ShowMessage waits until its box is closed, so the second box appears only after the first is
    // dismissed.
    ShowMessage(QStringLiteral("Arbeitszeit : 5-6 Tage"));
}
