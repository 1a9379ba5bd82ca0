/*
 * Describes and clones GenericASC collections for the host; annotations and icons are not offered,
 * so those methods return null or empty values. Data of another type, or a null pointer given to
 * cloneData(), fails the dynamic_cast and yields an empty text or null.
 */
#include "plugin/ASCDataAnnotationFactory.h"

#include "model/GenericASC.h"

#include <fmt/format.h>

namespace RivizedPlugin
{
using namespace Revududu;

ASCDataAnnotationFactory::~ASCDataAnnotationFactory() = default;

DataAnnotation* ASCDataAnnotationFactory::createDataAnnotation(const std::string&, Data&) const
{
    return nullptr;
}

std::vector<std::string> ASCDataAnnotationFactory::compatibleDataAnnotations(Data&) const
{
    return {};
}

std::string ASCDataAnnotationFactory::dataDescription(const Data& data) const
{
    const auto* collection = dynamic_cast<const GenericASC*>(&data);
    if (!collection)
        return {};
    return fmt::format("{} with {} anatomical structures", collection->describe(),
                       collection->numAnatomicalStructures());
}

std::string ASCDataAnnotationFactory::dataIconPath(const Data&) const
{
    return {};
}

std::unique_ptr<Data> ASCDataAnnotationFactory::cloneData(const Data* data) const
{
    const auto* collection = dynamic_cast<const GenericASC*>(data);
    if (!collection)
        return nullptr;
    std::unique_ptr<AnatomicalStructure> clone = collection->cloneImpl();
    // A collection's clone is a collection: it changes hands as host data.
    auto* copy = dynamic_cast<GenericASC*>(clone.get());
    if (!copy)
        return nullptr;
    // Released only after the cast has succeeded: on the early return above, the clone still
    // belongs to its unique_ptr and is deleted with it.
    clone.release();
    return std::unique_ptr<Data>(copy);
}
}    // namespace RivizedPlugin
