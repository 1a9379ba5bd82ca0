#include "display/ObjectStyle.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructure.h"
#include "platform/data/DataComponentList.h"

#include <algorithm>
#include <iterator>

namespace Revududu
{
ObjectStyle::ObjectStyle(DataComponentList& dataComponents, const AnatomicalStructure& structure,
                         RivizedPlugin::ContentType type, const std::string& key, const Properties& entryAttributes,
                         const std::set<std::string>& pseudoClasses)
    : ObjectStyle(dataComponents.getOrCreate<ASCDisplayOptions>().allStyles(), structure, type, key, entryAttributes,
                  pseudoClasses)
{
}

ObjectStyle::ObjectStyle(const Rules& rules, const AnatomicalStructure& structure, RivizedPlugin::ContentType type,
                         const std::string& key, const Properties& entryAttributes,
                         const std::set<std::string>& pseudoClasses)
    : m_style(ASCDisplayOptions::combineMatchingRuleValues(rules, structure.identifier(), &structure.attributes(), type,
                                                           key, &entryAttributes, pseudoClasses))
{
}

ObjectStyle::Rules ObjectStyle::rulesFor(const Rules& rules, const AnatomicalStructure& structure,
                                         RivizedPlugin::ContentType type, const std::set<std::string>& pseudoClasses)
{
    // Taken once: the structure hands out its identifier as a copy.
    const std::string identifier = structure.identifier();
    Rules kept;
    kept.reserve(rules.size());
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(kept), [&](const auto* rule) {
        return rule->selector().canMatchIn(type, identifier, structure.attributes(), pseudoClasses);
    });
    return kept;
}
}    // namespace Revududu
