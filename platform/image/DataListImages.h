#pragma once

#include "platform/data/DataKind.h"
#include "platform/data/DataList.h"

#include <vector>

namespace Revududu
{
class SharedImageSet;

// The host's image queries on a data list. They are free functions here rather than members of
// DataList because image sets live in this library, above the data library that holds
// DataList. Kind and modality filter as everywhere in the host: Any (0) takes every kind or
// every modality; image sets are of kind Image (2), so a query for any other kind finds none.

/// The image sets of the list of that kind and modality, in list order.
std::vector<SharedImageSet*> getImages(const DataList& data, DataKind kind = DataKind::Any,
                                       Modality modality = Modality::Any);
/// The first image set of the list of that kind and modality, or null.
SharedImageSet* getImage(const DataList& data, DataKind kind = DataKind::Any, Modality modality = Modality::Any);
}    // namespace Revududu
