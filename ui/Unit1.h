#pragma once

#include "TForm.h"
#include "TOpenDialog.h"
#include "TSaveDialog.h"
#include "ui_Unit1.h"

// The main window: the text area, the author label, "info" and the three hover buttons.
class TForm1 : public TForm, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

    TOpenDialog *OpenDialog1;
    TSaveDialog *SaveDialog1;

public slots:
    void VrDemoButton1Click(QObject *Sender);
    void VrDemoButton4Click(QObject *Sender);
    void VrDemoButton3Click(QObject *Sender);
    void Button1Click(QObject *Sender);
};

extern TForm1 *Form1;
