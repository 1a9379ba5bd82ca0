#include "platform/ui/QtHelpers.h"

#include <QPainter>
#include <QPixmap>

#include <atomic>

namespace Revududu::QtHelpers
{
namespace
{
std::atomic<int> iconCount{0};

QPixmap glyph(const QString& name, int size, const QColor& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(color);
    QFont font = painter.font();
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, name.left(1));
    return pixmap;
}
}    // namespace

QIcon generateMultiSizeIcon(const QString& name, const QColor* color, const QColor* activeColor)
{
    ++iconCount;
    const QColor normal = color ? *color : QColor(Qt::gray);
    const QColor active = activeColor ? *activeColor : normal;
    QIcon icon;
    for (int size : {16, 24, 32, 48})
    {
        icon.addPixmap(glyph(name, size, normal), QIcon::Normal);
        icon.addPixmap(glyph(name, size, active), QIcon::Active);
        icon.addPixmap(glyph(name, size, active), QIcon::Selected);
    }
    return icon;
}

int generatedIconCount()
{
    return iconCount;
}
}    // namespace Revududu::QtHelpers
