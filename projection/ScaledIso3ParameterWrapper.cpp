/*
 * Converts between a similarity transform and the seven-number vector that an optimiser varies.
 * serialize() and deserialize() mirror each other: they share the two unit constants and the order
 * scale, translation, Euler angles, and the name table follows that order too, so a change to one
 * has to be made in all three.
 */
#include "projection/ScaledIso3ParameterWrapper.h"

#include "transforms/ScaledIso3.h"
#include "platform/core/Pose.h"

#include <array>
#include <cmath>

namespace Revududu
{
namespace
{
// The numbers are scaled so that the optimiser's unit step is about as large in each: a tenth
// of e in scale, 1 mm, 10 degrees.
constexpr double scaleUnit = 10.0;
constexpr double degreesPerUnit = 10.0;

constexpr std::array<const char*, 7> parameterNames = {
    " scale", " translation X", " translation Y", " translation Z", " rotation X", " rotation Y", " rotation Z"};
}    // namespace

ScaledIso3ParameterWrapper::ScaledIso3ParameterWrapper(std::string name, ScaledIso3& target)
    : m_name(std::move(name))
    , m_target(&target)
{
}

bool ScaledIso3ParameterWrapper::deserialize(const Eigen::VectorXd& values)
{
    // A vector of the wrong length is refused before anything is written, so the target is not
    // left half updated.
    if (values.size() != dim())
        return false;
    // The exponential keeps the scale positive whichever sign the optimiser tries: 1 gives
    // exp(0.1), about 1.105, and -1 about 0.905.
    m_target->scale = std::exp(values[0] / scaleUnit);
    m_target->translation = values.segment<3>(1);
    m_target->rotation = Pose::eulerToMat(values.segment<3>(4) * degreesPerUnit);
    return true;
}

Eigen::VectorXd ScaledIso3ParameterWrapper::serialize() const
{
    Eigen::VectorXd values(dim());
    values[0] = scaleUnit * std::log(m_target->scale);
    values.segment<3>(1) = m_target->translation;
    values.segment<3>(4) = Pose::matToEuler(m_target->rotation) / degreesPerUnit;
    return values;
}

std::string ScaledIso3ParameterWrapper::name(int index) const
{
    if (index < 0 || index >= dim())
        return invalidParameterName;
    return m_name + parameterNames[std::size_t(index)];
}

std::unique_ptr<ParameterWrapperBase> ScaledIso3ParameterWrapper::clone() const
{
    return std::make_unique<ScaledIso3ParameterWrapper>(*this);
}
}    // namespace Revududu
