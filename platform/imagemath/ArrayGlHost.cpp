#include "platform/imagemath/ArrayGlHost.h"

#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
ArrayGlHost::~ArrayGlHost() = default;

std::string ArrayGlHost::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return "texture(" + m_glslName + ", texCoord)";
}

void ArrayGlHost::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    const TaggingIndex key{imageIdentity(), std::type_index(typeid(ArrayGlHost))};
    if (auto it = tags.find(key); it != tags.end())
    {
        m_glslName = *static_cast<const std::string*>(it->second);
        m_declaresSampler = false;
        return;
    }
    m_declaresSampler = true;
    m_glslName = prefix + "img" + std::to_string(counters[std::type_index(typeid(ArrayGlHost))]++);
    tags.emplace(key, &m_glslName);
}

void ArrayGlHost::getUniformDefinitionList(std::string& out, const std::vector<int>&, const std::string&) const
{
    if (m_declaresSampler)
        out += "uniform sampler3D " + m_glslName + ";\n";
}

void ArrayGlHost::getVariableDefinitionList(std::string&, const std::vector<int>&, const std::string&) const {}

bool ArrayGlHost::setArguments(GL::Program&, const std::vector<int>&, const std::string&) const
{
    return false;
}

bool ArrayGlHost::assignGl(const GlExprInterface&)
{
    return false;
}
}    // namespace Revududu::ImageMath::internal
