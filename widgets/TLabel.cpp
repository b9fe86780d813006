/*
 * Shows plain text on its own Window-coloured background and keeps the label the size of its
 * one-line caption: sizeHint measures the text with tabs expanded and mnemonics shown, and event()
 * calls adjustSize after polish and each font change.
 */
#include "TLabel.h"

#include "PaletteColor.h"

#include <QEvent>

TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    setAutoFillBackground(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QColor TLabel::color() const
{
    return palette().color(QPalette::Window);
}

void TLabel::setColor(const QColor &color)
{
    setPaletteColors(this, {{QPalette::Window, color}});
}

QColor TLabel::fontColor() const
{
    return palette().color(QPalette::WindowText);
}

void TLabel::setFontColor(const QColor &color)
{
    setPaletteColors(this, {{QPalette::WindowText, color}});
}

QSize TLabel::sizeHint() const
{
    return fontMetrics().size(Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic,
                              text());
}

bool TLabel::event(QEvent *event)
{
    // The base class handles the event first, so adjustSize measures the new font.
    const bool result = QLabel::event(event);
    // The label is always as large as its caption in its font, its top-left corner fixed.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange)
        adjustSize();
    return result;
}
