#include "TMemoStrings.h"

#include "AdviseHugePages.h"
#include "CodePage.h"
#include "TMemo.h"

#include <QFile>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QtGui/private/qtextdocument_p.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    return static_cast<std::int32_t>(std::min<qint64>(length, MaxTextLength));
}

// Qt's public ways to the text either look each block up from the root of the document's trees
// or build all of it as one UTF-16 string, both several times slower than the save's write. The
// document's own piece table gives its text run by run, in order; its layout is read through
// Qt's private headers and so is trusted only with the very Qt they came from.
bool TMemoStrings::s_readPieceTable = std::strcmp(qVersion(), QT_VERSION_STR) == 0;

void TMemoStrings::GetTextBuf(char *buffer, std::int32_t length) const
{
    const CodePage &codePage = CodePage::Windows1252();
    char *out = buffer;
    char *const end = buffer + length;
    // Encodes a run of the document, its block breaks as CR LF, as far as the buffer goes: in
    // parts that surely fit, the last byte through a unit of its own.
    const auto append = [&](std::u16string_view units) {
        while (!units.empty() && out != end) {
            const auto room = static_cast<std::size_t>(end - out);
            const std::u16string_view part = units.substr(0, std::max<std::size_t>(room / 2, 1));
            if (2 * part.size() <= room) {
                out = codePage.FromUnicodeUnits(part, QChar::ParagraphSeparator, out);
            } else {
                char bytes[2];
                const auto count = static_cast<std::size_t>(
                    codePage.FromUnicodeUnits(part, QChar::ParagraphSeparator, bytes) - bytes);
                out = std::copy_n(bytes, std::min(count, room), out);
            }
            units.remove_prefix(part.size());
        }
    };

    const QTextDocument *document = m_memo->document();
    if (!s_readPieceTable) {
        const QString text = document->toRawText();
        append({reinterpret_cast<const char16_t *>(text.constData()),
                static_cast<std::size_t>(text.size())});
        return;
    }
    const QTextDocumentPrivate *pieces = QTextDocumentPrivate::get(document);
    const QString text = pieces->buffer();
    const auto *units = reinterpret_cast<const char16_t *>(text.constData());
    // A text set whole stays in the buffer as it was given, after the closing block break the
    // cleared document began with; the document makes each of its line breaks anew after it.
    // Until an edit raises the revision, that is the text a fetch gives if every line break in it
    // was CR LF: the one case where the buffer is just one unit a block longer than the text.
    const qsizetype setLength = text.size() - document->blockCount();
    if (document == m_setDocument && document->revision() == m_setRevision
        && setLength == GetTextLen()) {
        append({units + 1, static_cast<std::size_t>(setLength)});
        return;
    }
    // The table ends with the document's closing block break, which is no part of the text.
    const QTextDocumentPrivate::FragmentMap &map = pieces->fragmentMap();
    quint32 node = map.firstNode();
    while (const quint32 parent = map.fragment(node)->parent)
        node = parent;
    // The pieces in text order through a stack of their own: Qt's iterator climbs back through
    // the parents of every piece, which made up a third of a save's fetch. A red-black tree of
    // at most 2^32 nodes is at most 64 deep.
    quint32 path[64];
    int depth = 0;
    while ((node != 0 || depth > 0) && out != end) {
        for (; node != 0; node = map.fragment(node)->left)
            path[depth++] = node;
        const QTextFragmentData *fragment = map.fragment(path[--depth]);
        node = fragment->right;
        const std::u16string_view run(units + fragment->stringPosition, fragment->size_array[0]);
        const auto room = static_cast<std::size_t>(end - out);
        // A save passes millions of pieces, every other one a lone block break: the common cases
        // go straight.
        if (run.size() == 1 && run[0] == QChar::ParagraphSeparator && room >= 2) {
            *out++ = '\r';
            *out++ = '\n';
        } else if (2 * run.size() <= room) {
            out = codePage.FromUnicodeUnits(run, QChar::ParagraphSeparator, out);
        } else {
            append(run);
        }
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
        m_setDocument = m_memo->document();
        m_setRevision = m_setDocument->revision();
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
