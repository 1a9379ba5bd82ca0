#pragma once

#include "platform/core/Configurable.h"
#include "platform/core/SignalReceiver.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QCheckBox;

namespace Revududu::detail
{
class CustomHeaderedTable;

/// Puts each element of a list (structure identifiers, in practice) into one of named sets,
/// one check box per element: checked means the first choice, unchecked the second. With at
/// most two choices a "Default" check box in the header sets every row at once.
///
/// Its configuration is "default" (with the Default check box) plus one list of elements per
/// choice, so a properties widget can show it in place of such a sub-tree; it announces each
/// click with its change signal (signalParametersChanged), and configure() announces nothing.
/// With a single choice, unchecked elements go to no set.
class ListChoicesToSetsWidget : public QWidget, public SignalReceiver, public Configurable
{
    Q_OBJECT

public:
    /// One table row: the element written into the configuration, the text shown for it, and
    /// its check box (owned by the table's cell widget).
    struct Row
    {
        std::string element;
        std::string description;
        QCheckBox* checkbox = nullptr;
    };

    ListChoicesToSetsWidget(std::vector<std::string> choices, QWidget* parent);
    ~ListChoicesToSetsWidget() override;

    /// Replaces every row, one per element, each shown with the description of the same index
    /// (the element itself where the descriptions run out).
    void setElements(const std::vector<std::string>& elements, const std::vector<std::string>& descriptions);
    /// Element -> choice for every row; a later row of the same element wins.
    std::map<std::string, std::string> getSelections() const;

    void configure(const Properties* properties) override;
    void configuration(Properties* properties) const override;

    const std::vector<Row>& rows() const { return m_rows; }
    /// Null with more than two choices.
    QCheckBox* defaultCheckbox() const { return m_defaultCheckbox; }
    CustomHeaderedTable& table() const { return *m_table; }

private:
    CustomHeaderedTable* m_table;
    std::vector<Row> m_rows;
    std::vector<std::string> m_choices;
    QCheckBox* m_defaultCheckbox = nullptr;
};
}    // namespace Revududu::detail
