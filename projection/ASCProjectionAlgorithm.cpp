#include "projection/ASCProjectionAlgorithm.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"

namespace Revududu
{
ASCProjectionAlgorithm::ASCProjectionAlgorithm(AnatomicalStructureCollection* collection, SharedImageSet* xrayImages)
    : m_collection(collection)
    , m_xrayImages(xrayImages)
{
}

ASCProjectionAlgorithm::~ASCProjectionAlgorithm() = default;

bool ASCProjectionAlgorithm::createCompatible(DataList data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    SharedImageSet* xrayImages = getImage(data, DataKind::Any, Modality::XRay);
    if (collections.size() != 1 || !xrayImages)
        return false;
    if (out)
        *out = new ASCProjectionAlgorithm(collections.front(), xrayImages);
    return true;
}

void ASCProjectionAlgorithm::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ASCProjectionAlgorithm");
}
}    // namespace Revududu
