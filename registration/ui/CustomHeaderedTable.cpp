/*
 * Connects a table to a header that carries widgets. The table creates the header, passes widgets
 * and margins on to it, and has it place them again after sideways scrolling.
 */
#include "registration/ui/CustomHeaderedTable.h"

namespace Revududu::detail
{
CustomHeaderedTable::CustomHeaderedTable(QWidget* parent)
    : QTableWidget(parent)
    , m_header(new CustomTableHeader(Qt::Horizontal, this))
{
    setHorizontalHeader(m_header);
}

CustomHeaderedTable::~CustomHeaderedTable() = default;

void CustomHeaderedTable::setHorizontalHeaderItemWidget(int section, QWidget* widget)
{
    m_header->SetItemWidget(section, widget);
}

void CustomHeaderedTable::setHorizontalHeaderItemMargins(int section, CustomTableHeader::Margins margins)
{
    m_header->SetItemMargins(section, margins);
}

void CustomHeaderedTable::scrollContentsBy(int dx, int dy)
{
    // The base class shifts the header's offset, from which the widget positions are computed, so
    // it must run first.
    QTableWidget::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_header->FixComboPositions();
}
}    // namespace Revududu::detail
