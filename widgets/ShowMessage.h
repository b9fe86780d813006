#pragma once

#include <QString>

// Shows `message` in a modal box captioned with the application title and waits until the
// user closes it.
void ShowMessage(const QString &message);
