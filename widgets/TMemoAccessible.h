#pragma once

#include <QAccessibleWidget>

#include <optional>
#include <utility>

class TMemo;

// What assistive technology sees of a memo: an editable multi-line text in which a line break is
// one character, "\n", as in every Linux toolkit, though the memo holds it as CR LF. Offsets here
// count those characters; the line index turns them into the memo's bytes and back. Every answer
// reads only the part of the text it returns, so a screen reader walking a huge text stays as
// fast as on a small one. The memo's changes go out as insert, remove, caret and selection events
// while accessibility is active.
class TMemoAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface
{
public:
    explicit TMemoAccessible(TMemo *memo);

    // Reports the changes of `memo` to assistive technology from now on. Every memo gets this
    // interface from the factory the application object installs.
    static void attach(TMemo *memo);

    TMemo *memo() const;

    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int *startOffset, int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int *startOffset, int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    // Items are found in the memo's bytes; a range is two byte offsets.
    using Range = std::pair<qsizetype, qsizetype>;

    std::optional<qsizetype> validOffset(int offset, int *startOffset, int *endOffset) const;
    Range itemAt(qsizetype offset, QAccessible::TextBoundaryType boundaryType) const;
    Range characterAt(qsizetype offset) const;
    bool isWordStart(qsizetype offset) const;
    Range wordAt(qsizetype offset) const;
    Range sentenceAt(qsizetype offset) const;
    Range rowAt(qsizetype offset) const;
    Range lineAt(qsizetype offset) const;
    QString textOf(Range range, int *startOffset, int *endOffset) const;
};
