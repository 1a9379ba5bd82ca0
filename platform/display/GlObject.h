#pragma once

#include "platform/core/Configurable.h"

#include <Eigen/Core>

#include <optional>

namespace Revududu
{
/// The host's base of everything a view draws. Only what the plug-in's objects rely on so far:
/// an object clips nothing unless it says otherwise.
class GlObject : public Configurable
{
public:
    /// The plane (a, b, c, d), a x + b y + c z + d = 0, at which the object is cut, if any.
    virtual std::optional<Eigen::Vector4d> clipPlane() const { return std::nullopt; }
};
}    // namespace Revududu
