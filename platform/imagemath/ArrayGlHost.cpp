/*
 * Writes an image leaf's part of a shader and passes assignments on to the GPU evaluator. In each
 * pass tagAndAssignNames() must run first: it sets the name and the declaring flag, which
 * evalString() and getUniformDefinitionList() then read. Both fields are mutable because naming
 * works on const expressions.
 */
#include "platform/imagemath/ArrayGlHost.h"

#include "platform/imagemath/ExprInterface.h"
#include "platform/imagemath/GlExpressionEvaluator.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

namespace Revududu::ImageMath::internal
{
ArrayGlHost::~ArrayGlHost() = default;

std::string ArrayGlHost::evalString(bool root) const
{
    // A root leaf starts the naming pass itself; any other leaf uses the name its last pass gave
    // it.
    if (root)
        tagAndAssignNamesHelper(*this, "");
    // A texture read gives four components; the leaf's value has its image's channels.
    static constexpr const char* components[] = {"", ".x", ".xy", ".xyz"};
    const int channels = exprInterface().imgDesc().channels;
    // One channel reads .x and three read .xyz; four, like any count outside 1 to 3, take the
    // whole vec4.
    const char* swizzle = channels >= 1 && channels <= 3 ? components[channels] : "";
    return "texture(" + m_glslName + ", texCoord)" + swizzle;
}

void ArrayGlHost::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    // The kind is ArrayGlHost itself, not the dynamic type, so leaves of different derived classes
    // share one counter, and the cast below fits the entries made here.
    const std::type_index kind(typeid(ArrayGlHost));
    const TaggingIndex key{imageIdentity(), kind};
    const auto claimed = tags.find(key);
    if (claimed != tags.end())
    {
        const auto* first = static_cast<const ArrayGlHost*>(claimed->second);
        // One sampler can stand for both leaves only if mapping and sampling agree: a mapped and a
        // raw leaf over one image become img0 and img1.
        if (first->rawValues() == rawValues() && first->sampling() == sampling())
        {
            m_glslName = first->m_glslName;
            m_declaresSampler = false;
            return;
        }
    }
    m_declaresSampler = true;
    m_glslName = prefix + "img" + std::to_string(counters[kind]++);
    if (claimed == tags.end())
        tags.emplace(key, this);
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

bool ArrayGlHost::assignGl(const GlExprInterface& expr)
{
    SharedImage* target = targetImage();
    // Without a target image the && stops before the evaluator is called, and the result is false.
    return target && GlExpressionEvaluator::assign(*target, rawValues(), expr);
}

bool ArrayGlHost::assignGl(const GlExprInterface& expr, const VoxelRegion& region)
{
    SharedImage* target = targetImage();
    return target && GlExpressionEvaluator::assign(*target, rawValues(), expr, region);
}
}    // namespace Revududu::ImageMath::internal
