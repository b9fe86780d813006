/*
 * Sets each listed role on a copy of the widget's palette, later entries winning, then applies
 * that copy.
 */
#include "PaletteColor.h"

#include <QWidget>

void setPaletteColors(QWidget *widget, std::initializer_list<PaletteColor> colors)
{
    QPalette palette = widget->palette();
    for (const PaletteColor &entry : colors)
        palette.setColor(entry.role, entry.color);
    widget->setPalette(palette);
}
