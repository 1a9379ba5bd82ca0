#include "registration/refine/ASImageBasedRefine.h"

#include "model/AnatomicalStructure.h"
#include "model/ComputationNotBuilt.h"
#include "model/StandardKeys.h"

namespace Revududu
{
const std::string ASImageBasedRefine::cropKey = "Registration::" + std::string(Keys::Crop::key);
const std::string ASImageBasedRefine::descriptorKey =
    "Registration::" + std::string(Keys::RegistrationDescriptor::key);

ASImageBasedRefine::ASImageBasedRefine(SharedImageSet& fixedImages, SharedImageSet& movingImages)
    : m_fixedImages(fixedImages)
    , m_movingImages(movingImages)
{
    similarityMeasure.setAttribute("values", alignmentMethodValues);
    cropResolution.setAttribute("suffix", " mm");
    cropMargin.setAttribute("suffix", " mm");
    similarityMeasure.setType(PropertiesDetail::Enumeration);
}

ASImageBasedRefine::~ASImageBasedRefine() = default;

std::optional<AnatomicalStructureDeformation> ASImageBasedRefine::computeRegistration(
    const AnatomicalStructure&, AnatomicalStructure&, bool, const AnatomicalStructureDeformation*) const
{
    logComputationNotBuilt("ASImageBasedRefine");
    return std::nullopt;
}

bool ASImageBasedRefine::canRegister(const AnatomicalStructure& fixed, AnatomicalStructure& moving, bool,
                                     const AnatomicalStructureDeformation*) const
{
    const bool crops = fixed.images().has(cropKey) && moving.images().has(cropKey);
    if (similarityMeasure.value() != DISA)
        return crops;
    return crops && moving.images().has(descriptorKey) && fixed.images().has(descriptorKey);
}
}    // namespace Revududu
