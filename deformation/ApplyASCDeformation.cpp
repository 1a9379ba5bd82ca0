#include "deformation/ApplyASCDeformation.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"

namespace Revududu
{
ApplyASCDeformation::ApplyASCDeformation(SharedImageSet& imageSet, AnatomicalStructureCollection& firstCollection,
                                         AnatomicalStructureCollection& secondCollection)
    : m_imageSet(imageSet)
    , m_firstCollection(firstCollection)
    , m_secondCollection(secondCollection)
{
}

ApplyASCDeformation::~ApplyASCDeformation() = default;

bool ApplyASCDeformation::createCompatible(const DataList& data, Algorithm** out)
{
    const std::vector<SharedImageSet*> images = getImages(data, DataKind::Image, Modality::Any);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (images.size() != 1 || collections.size() != 2)
        return false;
    if (out)
        *out = new ApplyASCDeformation(*images.front(), *collections[0], *collections[1]);
    return true;
}

void ApplyASCDeformation::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ApplyASCDeformation");
}
}    // namespace Revududu
