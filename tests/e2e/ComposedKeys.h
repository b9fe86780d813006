#pragma once

#include <QByteArray>

// Sequences for an input method that composes, as xdotool names their keys, and the code
// page's bytes of what they compose; a character outside the code page is typed as '?'.
struct ComposedKeys
{
    const char *name;
    const char *keys;
    QByteArray typed;
};

inline const ComposedKeys composedKeys[] = {
    {"compose key", "Multi_key e apostrophe", "\xe9"},
    {"dead key", "dead_acute e", "\xe9"},
    {"euro sign", "Multi_key equal e", "\x80"},
    {"outside the code page", "Multi_key underscore o", "?"},
};
