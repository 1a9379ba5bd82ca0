#pragma once

#include "platform/data/DataLink.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu
{
/// A link that couples the poses of its elements: when one element's matrix changes, every
/// other element undergoes the same rigid or affine motion in world coordinates
/// (its matrix to world is premultiplied by new · old⁻¹ of the element that moved).
class LinkPose : public DataLink
{
public:
    explicit LinkPose(const DataList& data);

protected:
    void onAdded(Data* data) override;
    void onRemoved(Data* data) override;

private:
    void couple(Data* data);
    void onMoved(Data const* data);

    // The matrix to world of each linked element as last seen, in linkedData() order.
    std::vector<Eigen::Matrix4d> m_poses;
    bool m_propagating = false;
};
}    // namespace Revududu
