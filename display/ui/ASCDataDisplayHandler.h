#pragma once

#include "display/ui/ASCDataDisplayHandlerBase.h"
#include "model/AnatomicalStructureCollection.h"

#include <memory>

namespace Revududu
{
/// The collection display handler for one collection type, showing it with one visualiser
/// type: it handles only collections of that type. The plug-in uses it for GenericASC with
/// ASCVisualiser.
template <class DataType, class VisualiserType>
class ASCDataDisplayHandler : public ASCDataDisplayHandlerBase
{
public:
    ASCDataDisplayHandler()
        : ASCDataDisplayHandlerBase([](AnatomicalStructureCollection& collection) -> std::unique_ptr<ASCVisualiser> {
            return std::make_unique<VisualiserType>(dynamic_cast<DataType&>(collection));
        })
    {
    }

    bool handlesType(const Data* data) const override
    {
        return dynamic_cast<const DataType*>(data) && ASCDataDisplayHandlerBase::handlesType(data);
    }
};
}    // namespace Revududu
