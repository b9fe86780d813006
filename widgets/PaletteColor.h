#pragma once

#include <QColor>
#include <QPalette>

#include <initializer_list>

class QWidget;

// One colour of a widget's own palette, `role` in every colour group.
struct PaletteColor
{
    QPalette::ColorRole role;
    QColor color;
};

// Gives `widget` `colors`, later ones over earlier ones, and keeps the rest of its palette.
void setPaletteColors(QWidget *widget, std::initializer_list<PaletteColor> colors);
