#pragma once

#include "TStrings.h"

#include <QString>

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

protected:
    std::pair<std::string_view, std::string_view> GetTextSpans() const override;
    bool SetTextBuf(TextBuffer text, std::size_t length, LineStarts lines) override;
    void Changed() override;
    void SetUpdateState(bool updating) noexcept override;
    void Repaint() noexcept override;

private:
    TMemo *m_memo;
};
