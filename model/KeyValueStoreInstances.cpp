// Every store type is instantiated here once; KeyValueStore.h declares them extern, so that no
// other file compiles the stores' members again.
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<Eigen::Vector3d>;
template class KeyValueStore<Eigen::Vector4d>;
template class KeyValueStore<DependentKeypoint>;
template class KeyValueStore<std::unique_ptr<Spline>>;
template class KeyValueStore<std::unique_ptr<Mesh>>;
template class KeyValueStore<std::unique_ptr<PointCloud>>;
template class KeyValueStore<std::unique_ptr<Graph>>;
template class KeyValueStore<std::unique_ptr<SharedImageSet>>;
template class KeyValueStore<AnatomicalStructureDeformation>;
}    // namespace Revududu
