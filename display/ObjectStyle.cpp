/*
 * Resolves the style of one stored object in two stages. StructureRules first keeps the selector
 * alternatives that pass the tests on kind, structure and pseudo-classes; matching() then runs
 * only the key and attribute tests on those. The result is combined with the entry's attributes
 * into the style that the typed reads use.
 */
#include "display/ObjectStyle.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructure.h"
#include "platform/data/DataComponentList.h"

#include <algorithm>
#include <cstddef>
#include <functional>

namespace Revududu
{
ObjectStyle::StructureRules::StructureRules(const Rules& rules, const AnatomicalStructure& structure,
                                            RivizedPlugin::ContentType type, const std::set<std::string>& pseudoClasses)
{
    // Taken once: the structure hands out its identifier as a copy.
    const std::string identifier = structure.identifier();
    for (const auto* rule : rules)
    {
        // All kept alternatives share one vector, and each rule holds a half-open index range,
        // which stays valid when the vector grows. If three rules pass 2, 0 and 1 alternatives,
        // the ranges are [0, 2) and [2, 3), and the second rule is dropped.
        const std::size_t first = m_alternatives.size();
        for (const RivizedPlugin::SelectorElem& alternative : rule->selector().alternatives())
            if (alternative.canMatchIn(type, identifier, structure.attributes(), pseudoClasses))
                m_alternatives.push_back(&alternative);
        if (m_alternatives.size() > first)
            m_rules.push_back({rule, first, m_alternatives.size()});
    }
}

ObjectStyle::Rules ObjectStyle::StructureRules::matching(const std::string& key,
                                                         const Properties& objectAttributes) const
{
    Rules matched;
    matched.reserve(m_rules.size());
    // One passing alternative is enough, so a rule enters the result once however many of its
    // alternatives match.
    for (const KeptRule& kept : m_rules)
        if (std::any_of(m_alternatives.begin() + std::ptrdiff_t(kept.firstAlternative),
                        m_alternatives.begin() + std::ptrdiff_t(kept.endAlternative),
                        [&](const auto* alternative) { return alternative->matchObject(key, objectAttributes); }))
            matched.push_back(kept.rule);
    return matched;
}

// The temporary StructureRules lives until the delegated constructor returns, long enough for
// matching().
ObjectStyle::ObjectStyle(DataComponentList& dataComponents, const AnatomicalStructure& structure,
                         RivizedPlugin::ContentType type, const std::string& key, const Properties& entryAttributes,
                         const std::set<std::string>& pseudoClasses)
    : ObjectStyle(StructureRules(dataComponents.getOrCreate<ASCDisplayOptions>().allStyles(), structure, type,
                                 pseudoClasses),
                  key, entryAttributes)
{
}

ObjectStyle::ObjectStyle(const StructureRules& rules, const std::string& key, const Properties& entryAttributes)
    : m_style(RivizedPlugin::StyleSheet::StyleRule::combineValues(rules.matching(key, entryAttributes),
                                                                  std::cref(entryAttributes)))
{
}
}    // namespace Revududu
