/*
 * Splits a label name once, at construction, so that matches() only compares the stored parts,
 * exactly and with case, against an identifier and key.
 */
#include "processing/LabelName.h"

#include "platform/core/String.h"

namespace Revududu::AnatomicalStructureProcessing
{
LabelName::LabelName(const std::string& name)
    : m_parts(String::split(name, "/", String::SkipEmpty))
{
}

bool LabelName::matches(const std::string& identifier, const std::string& key) const
{
    if (m_parts.empty() || m_parts[0] != identifier)
        return false;
    return m_parts.size() == 1 || m_parts[1] == key;
}
}    // namespace Revududu::AnatomicalStructureProcessing
