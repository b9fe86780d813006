#pragma once

#include "TStrings.h"

#include <QString>

class QTextDocument;
class TMemo;

// The text of a TMemo as a text document: its lines joined by CR LF, one byte a character.
class TMemoStrings : public TStrings
{
public:
    explicit TMemoStrings(TMemo *memo);

    using TStrings::LoadFromFile;
    using TStrings::SaveToFile;
    void LoadFromFile(const QString &path);
    void SaveToFile(const QString &path) const;

    // The whole text as the bytes a save writes.
    std::string Text() const;

    // Whether the text is fetched from the document's piece table rather than through Qt's
    // public interface; tests turn it off to check the public route.
    static bool s_readPieceTable;

protected:
    std::int32_t GetTextLen() const override;
    void GetTextBuf(char *buffer, std::int32_t length) const override;
    bool SetTextBuf(const char *text) override;
    void Changed() override;
    void SetUpdateState(bool updating) noexcept override;
    void Repaint() noexcept override;

private:
    TMemo *m_memo;
    // The document and its revision as SetTextBuf last left them; any edit raises the revision.
    const QTextDocument *m_setDocument = nullptr;
    int m_setRevision = 0;
};
