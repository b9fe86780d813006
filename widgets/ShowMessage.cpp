/*
 * Runs the box on the stack; exec() blocks until it closes.
 */
#include "ShowMessage.h"

#include "TMessageForm.h"

void ShowMessage(const QString &message)
{
    TMessageForm box(message);
    box.exec();
}
