/*
 * Instantiates the store of 3-vector keypoints, declared extern in the header.
 */
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<Eigen::Vector3d>;
}    // namespace Revududu
