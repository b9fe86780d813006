/*
 * Gives TStrings the document's spans as the text, and sets a new text by resetting the document,
 * counting each set that succeeds.
 */
#include "SoakHolder.h"

#include <new>

std::pair<std::string_view, std::string_view> SoakHolder::GetTextSpans() const
{
    return m_document.Spans();
}

bool SoakHolder::SetTextBuf(TextBuffer text, std::size_t length, std::size_t capacity)
{
    try {
        m_document.Reset(std::move(text), length, capacity);
    } catch (const std::bad_alloc &) {
        // An allocation failure leaves the count unchanged.
        return false;
    }
    ++m_setCount;
    return true;
}
