#include "SoakHolder.h"

#include <cstring>

void SoakHolder::Insert(std::size_t offset, std::string_view text)
{
    m_text.insert(offset, text);
    m_undo.push_back({offset, {}, text.size()});
}

void SoakHolder::Remove(std::size_t offset, std::size_t length)
{
    m_undo.push_back({offset, m_text.substr(offset, length), 0});
    m_text.erase(offset, length);
}

void SoakHolder::Undo()
{
    const Edit &edit = m_undo.back();
    m_text.replace(edit.offset, edit.inserted, edit.removed);
    m_undo.pop_back();
}

std::int32_t SoakHolder::GetTextLen() const
{
    return static_cast<std::int32_t>(m_text.size());
}

void SoakHolder::GetTextBuf(char *buffer, std::int32_t length) const
{
    std::memcpy(buffer, m_text.data(), static_cast<std::size_t>(length));
}

bool SoakHolder::SetTextBuf(const char *text)
{
    // Swapped, not assigned: an assignment keeps the memory of a larger text before, which a
    // text area gives back.
    std::string(text).swap(m_text);
    m_undo = {};
    ++m_setCount;
    return true;
}
