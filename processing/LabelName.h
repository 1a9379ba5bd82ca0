#pragma once

#include <string>
#include <vector>

namespace Revududu::AnatomicalStructureProcessing
{
/// A label name of a label table read as what it stands for: a structure identifier (every
/// mesh of that structure), or an identifier, a "/" and a mesh key (the one mesh stored under
/// that key). The name is split at every "/", empty parts dropped.
class LabelName
{
public:
    explicit LabelName(const std::string& name);

    /// The parts of the name, in order; empty for a name of nothing but "/".
    const std::vector<std::string>& parts() const { return m_parts; }

    /// Whether the label stands for the mesh stored under `key` in a structure with the
    /// identifier `identifier`: exactly one part equal to the identifier, or two or more parts
    /// whose first is the identifier and second the key (further parts are not read). A name
    /// without parts matches nothing, and an identifier holding "/" is never matched by its own
    /// name, which splits into other parts.
    bool matches(const std::string& identifier, const std::string& key) const;

private:
    std::vector<std::string> m_parts;
};
}    // namespace Revududu::AnatomicalStructureProcessing
