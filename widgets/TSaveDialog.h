#pragma once

#include "TOpenDialog.h"

// The program's save dialog: as the open dialog, and it replaces a file without asking.
class TSaveDialog : public TOpenDialog
{
    Q_OBJECT

public:
    explicit TSaveDialog(QObject *owner = nullptr);
};
