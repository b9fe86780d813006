#include "KeyRepeat.h"

#include <QGuiApplication>

// Xlib's macros (None, KeyPress, ...) clash with Qt's names, so it comes after every Qt header.
#include <X11/XKBlib.h>

void reportKeyRepeatsAsPresses()
{
    // The offscreen platform answers too, without a display.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display())
        XkbSetDetectableAutoRepeat(x11->display(), True, nullptr);
}
