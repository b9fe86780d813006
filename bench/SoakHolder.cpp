#include "SoakHolder.h"

#include <new>

std::int32_t SoakHolder::GetTextLen() const
{
    return static_cast<std::int32_t>(m_document.Length());
}

void SoakHolder::GetTextBuf(char *buffer, std::int32_t length) const
{
    m_document.Copy(0, static_cast<std::size_t>(length), buffer);
}

bool SoakHolder::SetTextBuf(const char *text)
{
    try {
        m_document.Reset(std::string_view(text));
    } catch (const std::bad_alloc &) {
        return false;
    }
    ++m_setCount;
    return true;
}
