/*
 * Instantiates the store of 4-vector planes, declared extern in the header.
 */
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<Eigen::Vector4d>;
}    // namespace Revududu
