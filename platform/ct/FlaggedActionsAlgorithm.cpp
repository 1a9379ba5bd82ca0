/*
 * Keeps the flags as a set of identifiers, where absence means off, so setting a flag twice or
 * clearing an unset one still returns true.
 */
#include "platform/ct/FlaggedActionsAlgorithm.h"

#include <algorithm>

namespace Revududu::CT
{
bool FlaggedActionsAlgorithm::setActionFlag(const std::string& identifier, bool on)
{
    const bool registered = std::any_of(actions().begin(), actions().end(),
                                        [&](const Action& action) { return action.identifier == identifier; });
    if (!registered)
        return false;
    if (on)
        m_flagged.insert(identifier);
    else
        m_flagged.erase(identifier);
    return true;
}
}    // namespace Revududu::CT
