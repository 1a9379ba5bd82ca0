/*
 * Passes one element's motion on to the others. m_poses remembers each element's last matrix, so a
 * change can be turned into a relative motion. It runs parallel to linkedData(), so adding and
 * removing must keep both in the same order.
 */
#include "platform/data/LinkPose.h"

#include "platform/core/ScopeGuard.h"

#include <Eigen/LU>

namespace Revududu
{
LinkPose::LinkPose(const DataList& data)
    : DataLink(data)
{
    for (Data* element : linkedData())
        couple(element);
}

void LinkPose::onAdded(Data* data)
{
    couple(data);
}

void LinkPose::onRemoved(Data* data)
{
    data->signalTransformationChanged.disconnect(this);
    // The element must still be listed here, since its index picks the pose to erase.
    m_poses.erase(m_poses.begin() + indexOf(data));
}

void LinkPose::couple(Data* data)
{
    m_poses.push_back(data->matrixToWorld());
    data->signalTransformationChanged.connect(this, [this](Data const* moved) { onMoved(moved); });
}

void LinkPose::onMoved(Data const* data)
{
    const int moved = indexOf(data);
    if (moved < 0)
        return;
    const Eigen::Matrix4d now = data->matrixToWorld();
    if (m_propagating)
    {
        // One of the followers reporting the motion this link gave it.
        m_poses[moved] = now;
        return;
    }
    // For example, an element going from x = 10 to x = 15 gives a translation by 5, which takes a
    // follower at x = 100 to 105.
    const Eigen::Matrix4d motion = now * m_poses[moved].inverse();
    m_poses[moved] = now;
    m_propagating = true;
    Utils::ScopeGuard done([this] { m_propagating = false; });
    for (std::size_t i = 0; i < linkedData().size(); ++i)
    {
        if (int(i) == moved)
            continue;
        Data* follower = linkedData()[i];
        follower->setMatrixToWorld(motion * follower->matrixToWorld());
    }
}
}    // namespace Revududu
