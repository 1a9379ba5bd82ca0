/*
 * Answers image queries in two stages: the data list filters by kind, then modality is filtered
 * here.
 */
#include "platform/image/DataListImages.h"

#include "platform/image/SharedImageSet.h"

#include <algorithm>

namespace Revududu
{
std::vector<SharedImageSet*> getImages(const DataList& data, DataKind kind, Modality modality)
{
    std::vector<SharedImageSet*> images = data.getAll<SharedImageSet>(kind);
    if (modality != Modality::Any)
        std::erase_if(images, [modality](const SharedImageSet* set) { return set->modality() != modality; });
    return images;
}

SharedImageSet* getImage(const DataList& data, DataKind kind, Modality modality)
{
    // Goes through getImages(), so that both queries keep one filter and one order.
    const std::vector<SharedImageSet*> images = getImages(data, kind, modality);
    return images.empty() ? nullptr : images.front();
}
}    // namespace Revududu
