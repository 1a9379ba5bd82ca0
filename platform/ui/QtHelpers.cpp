#include "platform/ui/QtHelpers.h"

#include <QChildEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <atomic>

namespace Revududu::QtHelpers
{
namespace
{
/// Keeps the content of a folding group box hidden while the box is unchecked, also content
/// added while it is.
class ExpandableContent : public QObject
{
public:
    explicit ExpandableContent(QGroupBox* box)
        : QObject(box)
        , m_box(box)
    {
        box->installEventFilter(this);
        connect(box, &QGroupBox::toggled, this, [this](bool expanded) { showContent(expanded); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::ChildPolished && !m_box->isChecked())
            if (auto* widget = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                widget->hide();
        return false;
    }

private:
    void showContent(bool expanded)
    {
        for (QWidget* child : m_box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setVisible(expanded);
    }

    QGroupBox* m_box;
};

std::atomic<int> iconCount{0};
std::atomic<double> uiScaling{1.0};

/// The icons the plug-in's tables show side by side get colours a user tells apart at a glance;
/// any other name gets a hue of its own from its text.
QColor colorOf(const QString& name)
{
    if (name == "IconDataVisible.png")
        return QColor(40, 160, 60);
    if (name == "IconDataHidden2.png")
        return QColor(200, 50, 50);
    if (name == "IconClose.png")
        return QColor(90, 90, 90);
    return QColor::fromHsv(int(qHash(name) % 360u), 160, 200);
}

QPixmap glyph(const QString& name, int size, const QColor& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.setPen(Qt::white);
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
    const QColor normal = color ? *color : colorOf(name);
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

double customUiScaling()
{
    return uiScaling;
}

void setCustomUiScaling(double scaling)
{
    uiScaling = scaling;
}

double devicePixelRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}
void makeExpandable(QGroupBox* box)
{
    // Made expandable once: a second filter would do the same work twice.
    if (!box || box->property("expandableContent").toBool())
        return;
    box->setProperty("expandableContent", true);
    box->setCheckable(true);
    box->setChecked(true);
    new ExpandableContent(box);
}
}    // namespace Revududu::QtHelpers
