#pragma once

#include <QImage>
#include <QRect>

namespace Revududu::Testing
{
/// How many pixels of the image are plainly of the eye icon's colour: green for the open eye
/// ("IconDataVisible.png"), red for the crossed one ("IconDataHidden2.png").
struct EyePixels
{
    int open = 0;
    int crossed = 0;
};

inline EyePixels countEyePixels(const QImage& image)
{
    EyePixels count;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
        {
            const QColor color = image.pixelColor(x, y);
            if (color.green() > 120 && color.red() < 90 && color.blue() < 110)
                ++count.open;
            if (color.red() > 160 && color.green() < 90 && color.blue() < 90)
                ++count.crossed;
        }
    return count;
}
}    // namespace Revududu::Testing
