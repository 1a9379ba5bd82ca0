/*
 * Creates a generic structure in each constructor and passes its ownership to the base handle,
 * whose access operator the two overloads here narrow to the generic type.
 */
#include "model/GenericAnatomicalStructureWrapper.h"

#include "model/GenericAnatomicalStructure.h"

#include <memory>

namespace Revududu
{
GenericAnatomicalStructureWrapper::GenericAnatomicalStructureWrapper()
    : AnatomicalStructureWrapper(std::unique_ptr<AnatomicalStructure>(std::make_unique<GenericAnatomicalStructure>()))
{
}

GenericAnatomicalStructureWrapper::GenericAnatomicalStructureWrapper(const std::string& identifier)
    : AnatomicalStructureWrapper(
          std::unique_ptr<AnatomicalStructure>(std::make_unique<GenericAnatomicalStructure>(identifier)))
{
}

GenericAnatomicalStructureWrapper::~GenericAnatomicalStructureWrapper() = default;

GenericAnatomicalStructure* GenericAnatomicalStructureWrapper::operator->()
{
    // The qualified call is needed, since a plain arrow on this object would call this operator
    // again; a held structure of another type gives null.
    return dynamic_cast<GenericAnatomicalStructure*>(AnatomicalStructureWrapper::operator->());
}

const GenericAnatomicalStructure* GenericAnatomicalStructureWrapper::operator->() const
{
    return dynamic_cast<const GenericAnatomicalStructure*>(AnatomicalStructureWrapper::operator->());
}
}    // namespace Revududu
