#pragma once

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <utility>

// The program's Open and Save as, driven as a user does: through the buttons and the file
// dialogs, in a folder of the test's. The desktop test says how it clicks a button of the main
// window and how it answers a file dialog on its display server.
class FileCommands
{
public:
    // At client coordinates of the main window.
    using Click = std::function<bool(int x, int y)>;
    // Replaces the name in the dialog titled `title` by `name` and accepts it. The keys may go
    // as soon as the dialog has the keyboard: its name field has the focus from the start, and
    // the dialog's reading of its folder, however late it ends, leaves a typed name alone.
    using Answer = std::function<bool(const QString &title, const QString &name)>;

    FileCommands(QString folder, Click click, Answer answer)
        : m_folder(std::move(folder)), m_click(std::move(click)), m_answer(std::move(answer))
    { }

    // Writes `bytes` as effects.fxp and opens it through the open button.
    bool open(const QByteArray &bytes) const
    {
        return WriteFile(m_folder.filePath(QStringLiteral("effects.fxp")), bytes)
            && m_click(604, 280)
            && m_answer(QStringLiteral("Open effects.fxp"), QStringLiteral("effects.fxp"));
    }

    // Saves the text as copy.fxp and returns what the file holds; empty if the save fails.
    QByteArray savedCopy() const
    {
        const QString copy = m_folder.filePath(QStringLiteral("copy.fxp"));
        // An earlier save's copy would pass for this one until the save has written it.
        QFile::remove(copy);
        if (!m_click(604, 360)
            || !m_answer(QStringLiteral("Save the effects.fxp"), QStringLiteral("copy.fxp"))
            || !QTest::qWaitFor([&] { return QFileInfo::exists(copy); }))
            return QByteArray();
        return ReadFile(copy);
    }

    // Every kind of line break and every byte above 0x7f.
    static QByteArray mixedText()
    {
        QByteArray bytes("Effects\r\nunix line\nmac line\rtail\n\n");
        for (int byte = 0x80; byte <= 0xff; ++byte)
            bytes.append(char(byte));
        return bytes;
    }

    // What a save of mixedText() writes after it was opened: each line break made CR LF.
    static QByteArray mixedTextSaved()
    {
        return mixedText()
            .replace("unix line\n", "unix line\r\n")
            .replace("mac line\r", "mac line\r\n")
            .replace("tail\n\n", "tail\r\n\r\n");
    }

private:
    QDir m_folder;
    Click m_click;
    Answer m_answer;
};
