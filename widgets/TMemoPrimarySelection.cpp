/*
 * Until keepBytes copies them, the selected bytes are read from the memo each time a program asks
 * for the text; once the memo is gone and nothing was kept, no data is given.
 */
#include "TMemoPrimarySelection.h"

#include "TMemo.h"

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

TMemoPrimarySelection::TMemoPrimarySelection(const TMemo *memo, qsizetype from, qsizetype to)
    : m_memo(memo), m_from(from), m_to(to)
{ }

void TMemoPrimarySelection::keepBytes()
{
    // Copies only once; later calls keep the first copy.
    if (!m_bytes && m_memo)
        m_bytes = std::string(m_memo->bytes(m_from, m_to - m_from));
}

bool TMemoPrimarySelection::hasFormat(const QString &mimeType) const
{
    return mimeType == PlainText;
}

QStringList TMemoPrimarySelection::formats() const
{
    return {PlainText};
}

QVariant TMemoPrimarySelection::retrieveData(const QString &mimeType, QMetaType type) const
{
    static_cast<void>(type);
    if (mimeType != PlainText || (!m_bytes && !m_memo))
        return {};
    return TMemo::fromDocumentBytes(m_bytes ? *m_bytes : m_memo->bytes(m_from, m_to - m_from));
}
