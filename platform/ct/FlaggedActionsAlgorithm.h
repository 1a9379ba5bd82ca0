#pragma once

#include "platform/algo/Algorithm.h"

#include <set>
#include <string>

namespace Revududu::CT
{
/// An algorithm of the CT library whose registered actions carry a flag that the algorithm's
/// users may set (its meaning is theirs; off when registered).
class FlaggedActionsAlgorithm : public Algorithm
{
public:
    /// Sets or clears the flag of a registered action; false, and nothing changed, when the
    /// algorithm has no action of that identifier.
    bool setActionFlag(const std::string& identifier, bool on);
    bool actionFlag(const std::string& identifier) const { return m_flagged.count(identifier) > 0; }

private:
    std::set<std::string> m_flagged;
};
}    // namespace Revududu::CT
