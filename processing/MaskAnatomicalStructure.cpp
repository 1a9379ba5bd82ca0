#include "processing/MaskAnatomicalStructure.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"

namespace Revududu::AnatomicalStructureProcessing
{
MaskAnatomicalStructure::MaskAnatomicalStructure(SharedImageSet& images, AnatomicalStructureCollection& collection)
    : m_images(images)
    , m_collection(collection)
{
}

MaskAnatomicalStructure::~MaskAnatomicalStructure() = default;

bool MaskAnatomicalStructure::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.size() != 2)
        return false;
    SharedImageSet* images = getImage(data);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (!images || collections.empty())
        return false;
    if (out)
        *out = new MaskAnatomicalStructure(*images, *collections.front());
    return true;
}

void MaskAnatomicalStructure::compute()
{
    setStatus(Error);
    logComputationNotBuilt("MaskAnatomicalStructure");
}
}    // namespace Revududu::AnatomicalStructureProcessing
