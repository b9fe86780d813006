#pragma once

#include <QImage>
#include <QRect>

// How many pixels of `area` in a screenshot are pure red, the colour of the program's captions.
inline int RedPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixel(x, y) == qRgb(255, 0, 0);
    }
    return count;
}
