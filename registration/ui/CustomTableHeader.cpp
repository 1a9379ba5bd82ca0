/*
 * Keeps a widget positioned over each section of a table header. Widgets and margins are stored by
 * logical index, so they stay with their section when it is moved, while the repositioning loops
 * run in visual order, because a change shifts only what lies after it.
 */
#include "registration/ui/CustomTableHeader.h"

#include <algorithm>

namespace Revududu::detail
{
// The resize signal also carries the old and new sizes, which the lambda drops because
// placeSection() reads the current size itself.
CustomTableHeader::CustomTableHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    connect(this, &QHeaderView::sectionResized, this,
            [this](int logicalIndex, int, int) { HandleSectionResized(logicalIndex); });
    connect(this, &QHeaderView::sectionMoved, this, &CustomTableHeader::HandleSectionMoved);
}

CustomTableHeader::~CustomTableHeader() = default;

void CustomTableHeader::SetItemWidget(int section, QWidget* widget)
{
    if (widget)
        widget->setParent(this);
    m_items[section].widget = widget;
}

void CustomTableHeader::SetItemMargins(int section, Margins margins)
{
    m_items[section].margins = margins;
}

QWidget* CustomTableHeader::itemWidget(int section) const
{
    // find() is used because operator[] would insert an entry and cannot be called on a const map.
    auto it = m_items.find(section);
    return it == m_items.end() ? nullptr : it->second.widget.data();
}

void CustomTableHeader::FixComboPositions()
{
    for (int section = 0; section < count(); ++section)
        placeSection(section);
}

void CustomTableHeader::HandleSectionResized(int logicalIndex)
{
    placeFromVisualIndex(visualIndex(logicalIndex));
}

void CustomTableHeader::HandleSectionMoved(int, int oldVisualIndex, int newVisualIndex)
{
    // Moving a section from visual position 4 to 1 shifts positions 1 to 4, so placement starts at
    // 1.
    placeFromVisualIndex(std::min(oldVisualIndex, newVisualIndex));
}

void CustomTableHeader::placeFromVisualIndex(int visualIndex)
{
    // Qt reports -1 for a section that does not exist.
    if (visualIndex < 0)
        return;
    for (int visual = visualIndex; visual < count(); ++visual)
        placeSection(logicalIndex(visual));
}

void CustomTableHeader::placeSection(int logicalIndex)
{
    Item& item = m_items[logicalIndex];
    if (!item.widget)
        return;
    const Margins& m = item.margins;
    // With default margins, a section at 100 that is 80 wide in a header 30 high gives x 102, y 2,
    // width 75 and height 25.
    item.widget->setGeometry(sectionViewportPosition(logicalIndex) + m.left, m.top,
                             sectionSize(logicalIndex) - m.left - m.right - 1, height() - m.top - m.bottom - 1);
}

void CustomTableHeader::showEvent(QShowEvent* event)
{
    for (int section = 0; section < count(); ++section)
    {
        Item& item = m_items[section];
        if (item.widget)
            item.widget->setParent(this);
        else
            item.widget = new QWidget(this);
        placeSection(section);
        // A child widget given to a parent stays hidden until it is shown explicitly.
        item.widget->show();
    }
    QHeaderView::showEvent(event);
}
}    // namespace Revududu::detail
