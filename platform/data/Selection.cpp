/*
 * Holds selected indices in one normal form, sorted, distinct and non-negative, which both the
 * constructor and configure() establish. Lookup and equality depend on that form.
 */
#include "platform/data/Selection.h"

#include "platform/core/Properties.h"

#include <algorithm>

namespace Revududu
{
namespace
{
std::vector<int> normalised(std::vector<int> indices)
{
    std::erase_if(indices, [](int i) { return i < 0; });
    std::sort(indices.begin(), indices.end());
    // unique() drops only adjacent duplicates, hence the sort first: {3, -1, 1, 3} becomes {1, 3,
    // 3}, then {1, 3}.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}
}    // namespace

Selection::Selection(std::vector<int> indices, int focus)
    : m_indices(normalised(std::move(indices)))
    , m_focus(focus < 0 ? -1 : focus)
{
}

Selection::~Selection() = default;

bool Selection::isSelected(int index, NonePolicy policy) const
{
    if (isNone())
    {
        switch (policy)
        {
            case EmptyIfNone: return false;
            // The index >= 0 test keeps isSelected(-1) false when m_focus is -1, meaning no focus.
            case FocusIfNone: return index >= 0 && index == m_focus;
            case AllIfNone: return index >= 0;
        }
        return false;
    }
    return std::binary_search(m_indices.begin(), m_indices.end(), index);
}

void Selection::configure(const Properties* properties)
{
    if (!properties)
        return;
    std::vector<int> indices;
    // Each setting is replaced only if its read succeeds; otherwise the present value stays.
    if (properties->param("selected", indices))
        m_indices = normalised(std::move(indices));
    int focus = -1;
    if (properties->param("focus", focus))
        setFocus(focus);
}

void Selection::configuration(Properties* properties) const
{
    if (!properties)
        return;
    properties->setParam("selected", m_indices);
    properties->setParam("focus", m_focus);
}
}    // namespace Revududu
