/*
 * Paints one table column as an eye icon and turns clicks on it into changes of the model's hidden
 * flag. Painting first brings the cached pixmaps up to date, then picks one by the flag it reads
 * from the index. Clicks read the same flag and write back its opposite, while other columns and
 * other events go to the base delegate.
 */
#include "editor/ui/VisibilityDelegate.h"

#include "editor/ui/VisibilityRole.h"
#include "platform/ui/QtHelpers.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QWindow>

namespace Revududu::internal
{
VisibilityDelegate::VisibilityDelegate(int column, QTableView* view)
    : QStyledItemDelegate(view)
    , m_column(column)
    , m_view(view)
{
}

VisibilityDelegate::~VisibilityDelegate() = default;

void VisibilityDelegate::updateIcons() const
{
    const double factor = QtHelpers::customUiScaling() * QtHelpers::devicePixelRatio();
    // The stored factor starts at -1, which no real scaling equals, so the first call builds the
    // pixmaps.
    if (factor == m_scaleFactor)
        return;
    // Not every widget has a native window, so the search climbs from the view to the first
    // ancestor with one. Qt uses its device pixel ratio for the pixmaps.
    QWindow* window = nullptr;
    for (QWidget* widget = m_view; widget && !window; widget = widget->parentWidget())
        window = widget->windowHandle();
    const QIcon visible = QtHelpers::generateMultiSizeIcon("IconDataVisible.png");
    const QIcon hidden = QtHelpers::generateMultiSizeIcon("IconDataHidden2.png");
    const int size = int(24 * QtHelpers::customUiScaling());
    m_visiblePixmap = visible.pixmap(window, QSize(size, size), QIcon::Normal, QIcon::Off);
    m_hiddenPixmap = hidden.pixmap(window, QSize(size, size), QIcon::Normal, QIcon::Off);
    m_scaleFactor = factor;
}

void VisibilityDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != m_column)
    {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    updateIcons();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const double width = m_hiddenPixmap.width();
    const double height = m_hiddenPixmap.height();
    const double ratio = m_visiblePixmap.devicePixelRatio();
    // A row that gives no value for the role reads as false and is drawn as visible.
    const bool hidden = index.model() && index.data(visibilityRole).toBool();
    const int middle = (option.rect.top() + option.rect.bottom()) / 2;
    // Pixmap sizes are in device pixels, so dividing by the ratio gives logical ones. A 48 pixel
    // pixmap at ratio 2 is 24 wide on screen: x becomes left + 48 * 0.75 / 4 = left + 9, and y
    // becomes middle - 48 / 4 = middle - 12, which centres it vertically.
    const int x = int(width * 0.75 / (2 * ratio) + option.rect.left());
    const int y = int(middle - height / (2 * ratio));
    painter->drawPixmap(x, y, hidden ? m_hiddenPixmap : m_visiblePixmap);
    painter->restore();
}

bool VisibilityDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && index.column() == m_column)
    {
        const bool hidden = index.data(visibilityRole).toBool();
        return model->setData(index, !hidden, Qt::EditRole);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
}    // namespace Revududu::internal
