/*
 * Stamps two boolean attributes on every moving structure and computes no transform. For each
 * structure, computeRegistration asks both settings for the value belonging to its identifier, and
 * valueFor consults the two lists before falling back to the default.
 * ICPUtils::contributesToRegistration reads one of the attributes back, so this method has to run
 * before the steps it is meant to steer.
 */
#include "registration/ModifyBehavior.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"

#include <algorithm>

namespace Revududu::ASCRegistrationMethods
{
namespace
{
bool listed(const std::vector<std::string>& identifiers, const std::string& identifier)
{
    // An empty list matches nothing, so with both lists empty every structure gets the default.
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}
}    // namespace

ModifyBehavior::PerStructureBoolean::PerStructureBoolean(bool initial)
    : defaultValue("default", initial, this)
{
}

bool ModifyBehavior::PerStructureBoolean::valueFor(const std::string& identifier) const
{
    // The order of the two tests settles a conflict: an identifier in both lists returns true
    // here, even with a default of false.
    if (listed(selected.value(), identifier))
        return true;
    if (listed(notSelected.value(), identifier))
        return false;
    return defaultValue.value();
}

ModifyBehavior::ModifyBehavior()
{
    registerParameter(&contribute);
    registerParameter(&frozen);
    contribute.setAttribute("collapsible", "true");
    contribute.setAttribute("tight", "true");
    frozen.setAttribute("collapsible", "true");
    frozen.setAttribute("tight", "true");
}

ModifyBehavior::~ModifyBehavior() = default;

bool ModifyBehavior::computeRegistration(AnatomicalStructureCollection&, AnatomicalStructureCollection& moving)
{
    for (int i = 0; i < moving.numAnatomicalStructures(); ++i)
    {
        AnatomicalStructure* structure = moving.anatomicalStructure(i);
        const std::string identifier = structure->identifier();
        structure->attributes().setParam("_frozen", frozen.value().valueFor(identifier));
        structure->attributes().setParam("_contributesToRegistration", contribute.value().valueFor(identifier));
    }
    return true;
}
}    // namespace Revududu::ASCRegistrationMethods
