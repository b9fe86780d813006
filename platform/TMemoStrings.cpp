#include "TMemoStrings.h"

#include "AdviseHugePages.h"
#include "CodePage.h"
#include "TMemo.h"

#include <QFile>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

TMemoStrings::TMemoStrings(TMemo *memo) : m_memo(memo) { }

void TMemoStrings::LoadFromFile(const QString &path)
{
    LoadFromFile(QFile::encodeName(path).toStdString());
}

void TMemoStrings::SaveToFile(const QString &path) const
{
    SaveToFile(QFile::encodeName(path).toStdString());
}

std::string TMemoStrings::Text() const
{
    std::string text(static_cast<std::size_t>(GetTextLen()), '\0');
    GetTextBuf(text.data(), static_cast<std::int32_t>(text.size()));
    return text;
}

// The memo holds only characters of the code page, one byte each; every block break between
// two lines is the two bytes CR LF.
std::int32_t TMemoStrings::GetTextLen() const
{
    const QTextDocument *document = m_memo->document();
    const qint64 length = qint64(document->characterCount()) - 1 + document->blockCount() - 1;
    return static_cast<std::int32_t>(
        std::min<qint64>(length, std::numeric_limits<std::int32_t>::max()));
}

// Block by block: the whole text as one string would be a second copy of it, twice its size in
// pages touched for the first time.
void TMemoStrings::GetTextBuf(char *buffer, std::int32_t length) const
{
    const QTextDocument *document = m_memo->document();
    const CodePage &codePage = CodePage::Windows1252();
    char *out = buffer;
    char *const end = buffer + length;
    // A document has at least one block; CR LF stands between two of them.
    for (QTextBlock block = document->firstBlock();;) {
        const QString text = block.text();
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(text.size()),
                                                 static_cast<std::size_t>(end - out));
        out = codePage.FromUnicodeUnits(
            {reinterpret_cast<const char16_t *>(text.constData()), count}, out);
        block = block.next();
        if (!block.isValid() || out == end)
            return;
        *out++ = '\r';
        if (out != end)
            *out++ = '\n';
    }
}

bool TMemoStrings::SetTextBuf(const char *text)
{
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(m_memo->capacity()))
        return false;
    try {
        QString decoded(static_cast<qsizetype>(length), Qt::Uninitialized);
        AdviseHugePages(decoded.data(), decoded.size() * sizeof(QChar));
        CodePage::Windows1252().ToUnicode({text, length},
                                          reinterpret_cast<char16_t *>(decoded.data()));
        // Changed() reports the new text once the whole of it is in place.
        const QSignalBlocker blocker(m_memo);
        m_memo->setPlainText(decoded);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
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
