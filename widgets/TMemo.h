#pragma once

#include "TMemoStrings.h"

#include <QPlainTextEdit>

// A borderless multi-line plain-text edit whose text is a text document of the program's code
// page: characters outside it become '?' as they come in, and lines() moves the text to and
// from files. Tab leaves the memo; Ctrl+Tab types a tab.
class TMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)

public:
    explicit TMemo(QWidget *parent = nullptr);

    TMemoStrings *lines() { return &m_lines; }
    const TMemoStrings *lines() const { return &m_lines; }

    // The most characters the memo takes.
    qsizetype capacity() const { return TStrings::MaxTextLength; }

    QColor color() const;
    void setColor(const QColor &color);
    QColor fontColor() const;
    void setFontColor(const QColor &textColor);

    // `text` with every character outside the code page made '?'.
    static QString toCodePage(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void updateColors(const QColor &background, const QColor &text);

    TMemoStrings m_lines;
};
