#include "TMemoStrings.h"

#include "TMemo.h"
#include "TextDocument.h"

#include <QFile>
#include <QGuiApplication>

namespace {

// The busy pointer for as long as a load or save runs. Set for every one, small ones too: a
// pointer changed and restored within one event is never drawn, so it cannot flicker.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

TMemoStrings::TMemoStrings(TMemo *memo) : m_memo(memo) { }

void TMemoStrings::LoadFromFile(const QString &path)
{
    const BusyCursor busy;
    LoadFromFile(QFile::encodeName(path).toStdString());
}

void TMemoStrings::SaveToFile(const QString &path) const
{
    const BusyCursor busy;
    SaveToFile(QFile::encodeName(path).toStdString());
}

std::string TMemoStrings::Text() const
{
    return m_memo->document().Text();
}

std::pair<std::string_view, std::string_view> TMemoStrings::GetTextSpans() const
{
    return m_memo->document().Spans();
}

bool TMemoStrings::SetTextBuf(TextBuffer text, std::size_t length, LineStarts lines)
{
    if (length > static_cast<std::size_t>(m_memo->capacity()))
        return false;
    if (m_memo->resetText(std::move(text), length, std::move(lines)))
        return true;
    Changed();
    return false;
}

void TMemoStrings::Changed()
{
    emit m_memo->textChanged();
}

void TMemoStrings::SetUpdateState(bool updating) noexcept
{
    m_memo->setUpdatesEnabled(!updating);
}

void TMemoStrings::Repaint() noexcept
{
    m_memo->viewport()->repaint();
}
