#pragma once

#include "TStrings.h"
#include "TextDocument.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

// A text holder for the long run: its text is an editable document, which the run edits and
// undoes, with a count of the texts a load set.
class SoakHolder : public TStrings
{
public:
    TextDocument &Document() { return m_document; }
    std::string Text() const { return m_document.Text(); }
    int SetCount() const { return m_setCount; }

protected:
    std::pair<std::string_view, std::string_view> GetTextSpans() const override;
    bool SetTextBuf(TextBuffer text, std::size_t length, std::size_t capacity) override;
    void Changed() override { }
    void SetUpdateState(bool) noexcept override { }
    void Repaint() noexcept override { }

private:
    TextDocument m_document;
    int m_setCount = 0;
};
