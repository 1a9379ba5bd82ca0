#include "processing/ConvertToMultiLabelMap.h"

#include "model/ASCSet.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"

namespace Revududu::AnatomicalStructureProcessing
{
ConvertToMultiLabelMap::ConvertToMultiLabelMap(SharedImageSet& referenceImages,
                                               AnatomicalStructureCollection& collection)
    : m_referenceImages(referenceImages)
    , m_collection(&collection)
{
}

ConvertToMultiLabelMap::ConvertToMultiLabelMap(SharedImageSet& referenceImages, ASCSet& collectionSet)
    : m_referenceImages(referenceImages)
    , m_collectionSet(&collectionSet)
{
}

ConvertToMultiLabelMap::~ConvertToMultiLabelMap() = default;

bool ConvertToMultiLabelMap::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    SharedImageSet* images = getImage(data);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    const std::vector<ASCSet*> sets = data.getAll<ASCSet>();
    if (!images || (collections.empty() && sets.empty()))
        return false;
    if (out)
        *out = collections.empty() ? new ConvertToMultiLabelMap(*images, *sets.front())
                                   : new ConvertToMultiLabelMap(*images, *collections.front());
    return true;
}

void ConvertToMultiLabelMap::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ConvertToMultiLabelMap");
}
}    // namespace Revududu::AnatomicalStructureProcessing
