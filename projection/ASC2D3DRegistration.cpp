#include "projection/ASC2D3DRegistration.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"
#include "shapemodel/ShapeModelComponents.h"

namespace Revududu
{
ASC2D3DRegistration::ASC2D3DRegistration(SharedImageSet& images, AnatomicalStructureCollection& inputCollection,
                                         AnatomicalStructureCollection* shapeModel)
    : m_images(images)
    , m_inputCollection(inputCollection)
    , m_shapeModel(shapeModel)
{
}

ASC2D3DRegistration::~ASC2D3DRegistration() = default;

bool ASC2D3DRegistration::createCompatible(const DataList& data, Algorithm** out)
{
    SharedImageSet* xrayImages = getImage(data, DataKind::Any, Modality::XRay);
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    if (!xrayImages || collections.empty())
        return false;
    if (!out)
        return true;
    AnatomicalStructureCollection* shapeModel =
        collections.size() > 1 && hasShapeModelComponents(*collections[1]) ? collections[1] : nullptr;
    *out = new ASC2D3DRegistration(*xrayImages, *collections.front(), shapeModel);
    return true;
}

void ASC2D3DRegistration::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ASC2D3DRegistration");
}
}    // namespace Revududu
