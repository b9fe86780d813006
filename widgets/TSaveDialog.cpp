/*
 * Constructs the save dialog as an open dialog set to save mode.
 */
#include "TSaveDialog.h"

TSaveDialog::TSaveDialog(QObject *owner) : TOpenDialog(QFileDialog::AcceptSave, owner) { }
