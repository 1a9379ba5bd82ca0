#include "registration/ASCRegistration.h"

#include "model/AnatomicalStructureCollection.h"
#include "model/ComputationNotBuilt.h"
#include "platform/image/DataListImages.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu
{
ASCRegistration::ASCRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving,
                                 SharedImageSet* fixedImage, SharedImageSet* movingImage)
    : m_fixed(fixed)
    , m_moving(moving)
    , m_fixedImage(fixedImage)
    , m_movingImage(movingImage)
{
}

ASCRegistration::~ASCRegistration() = default;

bool ASCRegistration::createCompatible(DataList data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    const std::vector<SharedImageSet*> images = getImages(data);
    if (collections.size() + images.size() != data.size() || collections.size() < 2 || images.size() > 2)
        return false;
    if (out)
        *out = new ASCRegistration(*collections[0], *collections[1], images.size() > 0 ? images[0] : nullptr,
                                   images.size() > 1 ? images[1] : nullptr);
    return true;
}

void ASCRegistration::compute()
{
    setStatus(Error);
    logComputationNotBuilt("ASCRegistration");
}

DataList ASCRegistration::fixedData() const
{
    return m_fixedImage ? DataList{m_fixedImage} : DataList();
}

DataList ASCRegistration::movingData() const
{
    return m_movingImage ? DataList{m_movingImage} : DataList();
}
}    // namespace Revududu
