/*
 * Instantiates the structure deformation store, whose members the header declares extern.
 */
#include "model/KeyValueStore.tpp"

namespace Revududu
{
template class KeyValueStore<AnatomicalStructureDeformation>;
}    // namespace Revududu
