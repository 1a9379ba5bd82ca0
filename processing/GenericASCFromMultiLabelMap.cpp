#include "processing/GenericASCFromMultiLabelMap.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu::AnatomicalStructureProcessing
{
GenericASCFromMultiLabelMap::GenericASCFromMultiLabelMap(SharedImageSet& labelMap,
                                                         AnatomicalStructureCollection* target)
    : m_labelMap(labelMap)
    , m_target(target)
{
}

GenericASCFromMultiLabelMap::~GenericASCFromMultiLabelMap() = default;

bool GenericASCFromMultiLabelMap::createCompatible(const DataList& data, Algorithm** out)
{
    if (data.empty() || data.size() > 2)
        return false;
    const std::vector<SharedImageSet*> labelMaps = getImages(data, DataKind::Any, Modality::Label);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (labelMaps.size() != 1 || collections.size() > 1)
        return false;
    // A label map without images has no pixel type to check: it is not one to convert.
    const SharedImage* first = labelMaps.front()->get(0);
    if (!first || first->descriptor().pixelType != PixelType::UnsignedByte)
        return false;
    if (out)
        *out = new GenericASCFromMultiLabelMap(*labelMaps.front(), collections.empty() ? nullptr : collections.front());
    return true;
}

void GenericASCFromMultiLabelMap::compute()
{
    setStatus(Error);
    logComputationNotBuilt("GenericASCFromMultiLabelMap");
}
}    // namespace Revududu::AnatomicalStructureProcessing
