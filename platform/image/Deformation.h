#pragma once

#include <Eigen/Core>

#include <memory>

namespace Revududu
{
/// A deformation of world space: where it carries each point (mm, world frame). Images and
/// image sets hold deformations through shared handles; clone() gives an independent copy
/// owned by the caller.
class Deformation
{
public:
    virtual ~Deformation() = default;

    /// The deformed position of `point`.
    virtual Eigen::Vector3d transformPoint(const Eigen::Vector3d& point) const = 0;
    /// An independent copy.
    virtual std::unique_ptr<Deformation> clone() const = 0;

protected:
    Deformation() = default;
    Deformation(const Deformation&) = default;
    Deformation& operator=(const Deformation&) = default;
};
}    // namespace Revududu
