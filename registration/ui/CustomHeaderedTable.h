#pragma once

#include "registration/ui/CustomTableHeader.h"

#include <QTableWidget>

namespace Revududu::detail
{
/// A table widget whose horizontal header shows widgets inside its sections
/// (CustomTableHeader) and keeps them over their sections when the table scrolls sideways.
class CustomHeaderedTable : public QTableWidget
{
    Q_OBJECT

public:
    explicit CustomHeaderedTable(QWidget* parent);
    ~CustomHeaderedTable() override;

    CustomTableHeader& header() const { return *m_header; }
    void setHorizontalHeaderItemWidget(int section, QWidget* widget);
    void setHorizontalHeaderItemMargins(int section, CustomTableHeader::Margins margins);

    /// Scrolls the table; a sideways scroll also places the header widgets again.
    void scrollContentsBy(int dx, int dy) override;

private:
    CustomTableHeader* m_header;
};
}    // namespace Revududu::detail
