/*
 * Instantiates the store that owns splines, declared extern in the header.
 */
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<std::unique_ptr<Spline>>;
}    // namespace Revududu
