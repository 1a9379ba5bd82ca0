/*
 * Records each requested move, then carries it out in the model: into the target if it is a group,
 * into a new group around a target at top level, or else into the target's parent group.
 */
#include "platform/ui/DataWidget.h"

#include "platform/data/DataModel.h"

namespace Revududu
{
DataWidget::DataWidget(DataModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
}

DataWidget::~DataWidget() = default;

void DataWidget::moveDataTo(const DataList& data, Data* target)
{
    m_moves.push_back(Move{data, target});
    DataGroup* parent = m_model.getParent(target);
    if (!parent)
        return;
    auto* group = dynamic_cast<DataGroup*>(target);
    if (!group && parent == &m_model.topLevelGroup())
    {
        auto wrapper = std::make_unique<DataGroup>(target->name());
        group = wrapper.get();
        // Read before take() removes the target, so that the new group lands in its place.
        const int position = parent->indexOf(target);
        wrapper->add(parent->take(target));
        parent->insert(std::size_t(position), std::move(wrapper));
    }
    else if (!group)
        group = parent;
    for (Data* element : data)
        if (element != target)
            m_model.move(element, *group);
}
}    // namespace Revududu
