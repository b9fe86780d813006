/*
 * Relays each TextDocument notification unchanged to a RowLayout, so a test can drive a layout
 * through document edits without a view.
 */
#pragma once

#include "RowLayout.h"
#include "TextDocument.h"

// Tells a row layout of its document's changes, as a view's observer does.
class LayoutObserver : public TextDocument::Observer
{
public:
    explicit LayoutObserver(RowLayout &layout) : m_layout(layout) { }
    void TextAboutToChange(std::size_t lineBreaks) override
    {
        m_layout.TextAboutToChange(lineBreaks);
    }
    void TextInserted(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        m_layout.TextInserted(offset, length, lineBreaks);
    }
    void TextRemoved(std::size_t offset, std::size_t length, std::size_t lineBreaks) override
    {
        m_layout.TextRemoved(offset, length, lineBreaks);
    }

private:
    // Held by reference, so the layout must outlive this observer or later notifications reach a
    // destroyed object.
    RowLayout &m_layout;
};
