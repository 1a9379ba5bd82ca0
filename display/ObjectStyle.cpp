#include "display/ObjectStyle.h"

#include "display/ASCDisplayOptions.h"
#include "model/AnatomicalStructure.h"
#include "platform/data/DataComponentList.h"

namespace Revududu
{
ObjectStyle::ObjectStyle(DataComponentList& dataComponents, const AnatomicalStructure& structure,
                         RivizedPlugin::ContentType type, const std::string& key, const Properties& entryAttributes,
                         const std::set<std::string>& pseudoClasses)
    : m_style(ASCDisplayOptions::combineMatchingRules(dataComponents.getOrCreate<ASCDisplayOptions>().allStyles(),
                                                      structure.identifier(), &structure.attributes(), type, key,
                                                      &entryAttributes, pseudoClasses))
{
}
}    // namespace Revududu
