#pragma once

#include <QMimeData>
#include <QPointer>

#include <optional>
#include <string>

class TMemo;

// The memo's selection as the primary selection of X11 and Wayland, which every change of the
// selection offers anew. It is turned into text only when a program asks for it, so that a
// Shift+arrow over a selection of a gigabyte costs nothing; the memo has it keep the selected
// bytes before its text changes, so that it goes on giving what was selected.
class TMemoPrimarySelection : public QMimeData
{
    Q_OBJECT

public:
    TMemoPrimarySelection(const TMemo *memo, qsizetype from, qsizetype to);

    // Copies the selected bytes, which the memo's text is about to change under. May throw
    // std::bad_alloc.
    void keepBytes();

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QPointer<const TMemo> m_memo;
    qsizetype m_from;
    qsizetype m_to;
    std::optional<std::string> m_bytes;
};
