/*
 * Instantiates the dependent keypoint store, whose members the header declares extern.
 */
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<DependentKeypoint>;
}    // namespace Revududu
