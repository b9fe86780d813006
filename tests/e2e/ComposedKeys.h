#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

// Sequences for Qt's compose input method, which a session without another input method gets
// on X11 and on Wayland, and the code page's bytes of what they compose: the keys as xdotool
// names them, a character outside the code page typed as '?'.
inline void addComposedKeysRows()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("typed");
    QTest::newRow("compose key") << QStringLiteral("Multi_key e apostrophe") << QByteArray("\xe9");
    QTest::newRow("dead key") << QStringLiteral("dead_acute e") << QByteArray("\xe9");
    QTest::newRow("euro sign") << QStringLiteral("Multi_key equal e") << QByteArray("\x80");
    QTest::newRow("outside the code page")
        << QStringLiteral("Multi_key underscore o") << QByteArray("?");
}
