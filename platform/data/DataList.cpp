#include "platform/data/DataList.h"

namespace Revududu
{
Data* DataList::getFirst(DataKind kind) const
{
    for (Data* element : m_elements)
        if (element && (kind == DataKind::Any || element->kind() == kind))
            return element;
    return nullptr;
}
}    // namespace Revududu
