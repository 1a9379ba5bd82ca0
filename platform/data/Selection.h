#pragma once

#include "platform/core/Configurable.h"

#include <vector>

namespace Revududu
{
/// Which items of a selectable element are selected, and which one has the focus.
///
/// A selection is either none (nothing chosen), or a sorted list of distinct indices. What
/// "none" means is up to the reader: isSelected() takes a NonePolicy.
class Selection : public Configurable
{
public:
    enum NonePolicy : int
    {
        EmptyIfNone = 0,    ///< nothing selected: no item counts as selected
        FocusIfNone = 1,    ///< nothing selected: the focused item counts as selected
        AllIfNone = 2,      ///< nothing selected: every item counts as selected
    };

    Selection() = default;
    /// Selects the given indices (duplicates and negative ones dropped); focus -1 is none.
    explicit Selection(std::vector<int> indices, int focus = -1);
    ~Selection() override;

    bool isNone() const { return m_indices.empty(); }
    bool isSelected(int index, NonePolicy policy = EmptyIfNone) const;
    const std::vector<int>& selectedIndices() const { return m_indices; }
    /// The focused item, or -1.
    int focus() const { return m_focus; }
    void setFocus(int index) { m_focus = index < 0 ? -1 : index; }

    void configure(const Properties* properties) override;
    void configuration(Properties* properties) const override;

    bool operator==(const Selection& other) const { return m_indices == other.m_indices && m_focus == other.m_focus; }

private:
    std::vector<int> m_indices;
    int m_focus = -1;
};
}    // namespace Revududu
