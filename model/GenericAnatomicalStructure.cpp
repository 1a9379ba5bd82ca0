/*
 * Adds one identifier parameter to the base structure as the only state of this class; named
 * construction and cloning set it through setIdentifier(), and describe() derives its text from it
 * on each call.
 */
#include "model/GenericAnatomicalStructure.h"

#include "model/SimplifyKey.h"

namespace Revududu
{
GenericAnatomicalStructure::GenericAnatomicalStructure()
    : AnatomicalStructure(false)
{
}

GenericAnatomicalStructure::GenericAnatomicalStructure(const std::string& identifier)
    : GenericAnatomicalStructure()
{
    setIdentifier(identifier);
}

GenericAnatomicalStructure::~GenericAnatomicalStructure() = default;

std::string GenericAnatomicalStructure::describe() const
{
    return Keys::simplifyKey(identifier());
}

std::string GenericAnatomicalStructure::serializationID() const
{
    return "revududu.GenericAnatomicalStructure";
}

std::unique_ptr<AnatomicalStructure> GenericAnatomicalStructure::construct() const
{
    // The new structure has the empty identifier, so a caller that needs this one's must set it.
    return std::make_unique<GenericAnatomicalStructure>();
}

std::unique_ptr<AnatomicalStructure> GenericAnatomicalStructure::cloneImpl() const
{
    std::unique_ptr<AnatomicalStructure> copy = AnatomicalStructure::cloneImpl();
    // The unchecked cast requires the base copy to be of this class, the type that construct()
    // makes.
    static_cast<GenericAnatomicalStructure&>(*copy).setIdentifier(identifier());
    return copy;
}
}    // namespace Revududu
