#include "imageutils/LabelToMesh.h"

#include "platform/algorithms/ImageProcessing.h"
#include "platform/algorithms/LabelToMeshAlgorithm.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

namespace Revududu::RivizedPluginUtils
{
std::unique_ptr<Mesh> labelToMesh(const SharedImageSet& labels, double isoValue)
{
    // The extraction reads only the current image: a padded copy of it alone stands in for a
    // padded copy of the whole set.
    const SharedImage* image = labels.get(-1);
    const MemImage* mem = image ? image->mem() : nullptr;
    if (!mem)
        return nullptr;
    // Equal padding before and after keeps the grid's centre, so the image's pose still fits.
    std::unique_ptr<MemImage> grown = ImageProcessing::createPadded(*mem, ImageProcessing::PaddingMode::Zero, 1, 1, true);
    if (!grown)
        return nullptr;
    SharedImageSet padded;
    padded.setModality(labels.modality());
    padded.add(std::make_shared<SharedImage>(std::shared_ptr<MemImage>(std::move(grown)), image->matrix()));

    LabelToMeshAlgorithm surface(&padded);
    surface.isoValue.setValue(isoValue);
    surface.compute();
    std::vector<std::unique_ptr<Mesh>> meshes = surface.takeOutput().extractAll<Mesh>();
    return meshes.empty() ? nullptr : std::move(meshes.front());
}
}    // namespace Revududu::RivizedPluginUtils
