/*
 * Gives the shader a voxel's coordinates as one matrix product. The value is affine in the texture
 * coordinate for each kind, so the kind changes only the uploaded matrix, not the shader text. A
 * naming pass has to come first: it fixes the uniform's name and sets the flag without which
 * nothing is declared or uploaded.
 */
#include "platform/imagemath/CoordinatesGl.h"

#include "platform/core/String.h"
#include "platform/gl/Program.h"
#include "platform/imagemath/CoordinatesImpl.h"
#include "platform/imagemath/TagAndAssignNamesHelper.h"

#include <typeindex>

namespace Revududu::ImageMath::internal
{
CoordinatesGl::~CoordinatesGl() = default;

std::string CoordinatesGl::evalString(bool root) const
{
    if (root)
        tagAndAssignNamesHelper(*this, "");
    return "(" + m_glslName + " * vec4(texCoord, 1.0)).xyz";
}

void CoordinatesGl::tagAndAssignNames(TaggingMap& tags, CounterMap& counters, const std::string& prefix) const
{
    const std::type_index kind(typeid(CoordinatesGl));
    m_taggingPrefix = prefix;
    m_glslName = prefix + "coordinates" + std::to_string(counters[kind]++);
    m_declaresUniform = true;
    tags.insert_or_assign(TaggingIndex{this, kind}, &m_glslName);
}

void CoordinatesGl::getUniformDefinitionList(std::string& out, const std::vector<int>&, const std::string&) const
{
    if (m_declaresUniform)
        out += "uniform mat4 " + m_glslName + ";\n";
}

void CoordinatesGl::getVariableDefinitionList(std::string&, const std::vector<int>&, const std::string&) const {}

bool CoordinatesGl::setArguments(GL::Program& program, const std::vector<int>&, const std::string& prefix) const
{
    if (!m_declaresUniform)
        return false;
    // A name made with prefix "a_", "a_coordinates0", is uploaded as "b_coordinates0" when prefix
    // is "b_"; a name made without one has nothing to replace, so the prefix goes in front.
    const std::string name =
        m_taggingPrefix.empty() ? prefix + m_glslName : String::replaceAllCopy(m_glslName, m_taggingPrefix, prefix);
    program.setArgument(name, textureToValueMatrix());
    return true;
}

Eigen::Matrix4d CoordinatesGl::textureToValueMatrix() const
{
    // The leaf carries this face and its CoordinatesImpl in one object: a cross-cast.
    const auto& data = dynamic_cast<const CoordinatesImpl&>(*this);
    if (data.descriptors().empty() || data.imageToWorldMatrices().empty())
        return Eigen::Matrix4d::Identity();
    const ImageDescriptor& d = data.descriptors().front();
    const Eigen::Vector3d n = d.dimensions().cast<double>();
    // Voxel index i = t·n − 0.5.
    Eigen::Matrix4d textureToIndex = Eigen::Matrix4d::Identity();
    textureToIndex.diagonal().head<3>() = n;
    // With n = 4, t = 0.125 gives index 0 and t = 0.875 gives index 3.
    textureToIndex.block<3, 1>(0, 3) = Eigen::Vector3d::Constant(-0.5);
    Eigen::Matrix4d indexToValue = Eigen::Matrix4d::Identity();
    if (data.projection() && !data.projectionRows().empty())
    {
        // The row already includes the mapping to world, so the kind is not consulted; repeating
        // it gives all three channels the same value.
        indexToValue.topRows<3>() = data.projectionRows().front().transpose().replicate<3, 1>();
        return indexToValue * textureToIndex;
    }
    switch (data.kind())
    {
        case CoordinateType::Index: break;
        case CoordinateType::Scaled:
            indexToValue.diagonal().head<3>() = data.stepVector();
            indexToValue.block<3, 1>(0, 3) = 0.5 * data.stepVector();
            break;
        default:
            indexToValue.diagonal().head<3>() = d.spacing;
            // With spacing 2 and n = 4 the offset is 2 · (0.5 − 2) = −3, so indices 0 to 3 give
            // −3, −1, 1, 3.
            indexToValue.block<3, 1>(0, 3) = d.spacing.cwiseProduct(Eigen::Vector3d::Constant(0.5) - 0.5 * n);
            if (data.kind() != CoordinateType::CentredMillimetres)
                indexToValue = data.imageToWorldMatrices().front() * indexToValue;
    }
    return indexToValue * textureToIndex;
}
}    // namespace Revududu::ImageMath::internal
