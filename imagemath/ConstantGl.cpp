/*
 * Names shader constants and decides which of them declares a uniform. tagConstant, run in a
 * naming pass with shared tags and counters, sets the name, prefix and owner flag that
 * declareUniform and uniformName rely on, so it has to come first.
 */
#include "imagemath/ConstantGl.h"

#include "platform/core/String.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <algorithm>
#include <cctype>

namespace Revududu::ImageMath::internal
{
ConstantGl::~ConstantGl() = default;

std::string ConstantGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return m_glslName;
}

void ConstantGl::getVariableDefinitionList(std::string&, const std::vector<int>&, const std::string&) const {}

void ConstantGl::tagConstant(TaggingMap& tags, CounterMap& counters, const std::string& prefix,
                             const void* valueAddress, std::string_view kind, const std::type_info& valueType,
                             std::type_index counterType) const
{
    // Keyed by address, not by number: 2.0 held at two addresses gets two uniforms.
    const TaggingIndex key{valueAddress, std::nullopt};
    m_taggingPrefix = prefix;
    if (auto it = tags.find(key); it != tags.end())
    {
        m_glslName = *static_cast<const std::string*>(it->second);
        m_ownsUniform = false;
        return;
    }
    m_ownsUniform = true;
    std::string typeName = valueType.name();
    // Some compilers put spaces in type names, which a GLSL identifier cannot hold.
    std::erase_if(typeName, [](unsigned char c) { return std::isspace(c); });
    m_glslName = prefix + std::string(kind) + typeName + std::to_string(counters[counterType]++);
    // The map keeps a pointer to this name, so the constant must stay alive and in place while the
    // tags are used.
    tags.emplace(key, &m_glslName);
}

void ConstantGl::declareUniform(std::string& out, std::string_view glslType) const
{
    if (m_ownsUniform)
        out += "uniform " + std::string(glslType) + " " + m_glslName + ";\n";
}

std::optional<std::string> ConstantGl::uniformName(const std::string& prefix) const
{
    if (!m_ownsUniform)
        return std::nullopt;
    // An empty prefix leaves nothing to replace, so the new one goes in front: scalard0 under b_
    // becomes b_scalard0.
    if (m_taggingPrefix.empty())
        return prefix + m_glslName;
    return String::replaceAllCopy(m_glslName, m_taggingPrefix, prefix);
}
}    // namespace Revududu::ImageMath::internal
