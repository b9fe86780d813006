#pragma once

#include "TStrings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A text holder for the long run: the text as plain bytes, edited by inserts and removals that
// an undo takes back, and a count of the texts a load set.
class SoakHolder : public TStrings
{
public:
    const std::string &Text() const { return m_text; }
    int SetCount() const { return m_setCount; }

    void Insert(std::size_t offset, std::string_view text);
    void Remove(std::size_t offset, std::size_t length);
    bool CanUndo() const { return !m_undo.empty(); }
    void Undo();

protected:
    std::int32_t GetTextLen() const override;
    void GetTextBuf(char *buffer, std::int32_t length) const override;
    bool SetTextBuf(const char *text) override;
    void Changed() override { }
    void SetUpdateState(bool) noexcept override { }
    void Repaint() noexcept override { }

private:
    struct Edit
    {
        std::size_t offset;
        std::string removed;
        std::size_t inserted;
    };

    std::string m_text;
    std::vector<Edit> m_undo;
    int m_setCount = 0;
};
