/*
 * Paints a float volume for each of the two spines by adding up one contribution per vertebra. A
 * signed distance to the vertebra's mesh in its current place gives the bone and a soft window,
 * while the texture is looked up at the matching point of the fixed spine. Both images therefore
 * show the same pattern on a vertebra, carried along by its motion.
 */
#include "tools/sampledata/SpineImages.h"

#include "model/StandardKeys.h"
#include "platform/algorithms/MeshSignedDistance.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "tools/phantoms/Phantoms.h"

#include <Eigen/Geometry>
#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Revududu::SampleData
{
namespace
{
// Must stay larger than `reach`, so that a vertebra's contribution ends before the border of the
// image does.
constexpr double margin = 15.0;
// Beyond this distance from its mesh a vertebra adds nothing to the image.
constexpr double reach = 12.0;

const Mesh& vertebraMesh(const AnatomicalStructure& structure)
{
    return *structure.meshes()[Keys::Spine::Vertebra::key].value();
}

/// `spine`'s vertebrae, each showing the phantom of its fixed counterpart moved by its motion
/// (`motions`, by identifier; the identity for the fixed spine).
std::unique_ptr<SharedImageSet> spineImage(const GenericASC& spine, const GenericASC& fixedSpine,
                                           const std::map<std::string, Eigen::Matrix4d>& motions, double spacing)
{
    Geometry::AlignedBox box;
    for (const AnatomicalStructure* structure : spine.anatomicalStructures())
        box.addBox(vertebraMesh(*structure).bounds());
    const Eigen::Vector3d extent = box.extent() + Eigen::Vector3d::Constant(2.0 * margin);
    // Rounded up so the grid never gets smaller than the extent: 80 mm at 1.5 mm spacing gives
    // 53.3, hence 54 voxels.
    const Eigen::Vector3i dims = (extent / spacing).array().ceil().cast<int>();
    ImageDescriptor descriptor(PixelType::Float, dims, 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    auto image = std::make_shared<SharedImage>(
        ImageDescriptorWorld(descriptor, Eigen::Affine3d(Eigen::Translation3d(box.center())).matrix()));
    const Eigen::Matrix4d pixelToWorld = image->descriptorWorld().pixelToWorldMatrix();
    float* voxels = static_cast<TypedImage<float>*>(image->mem())->pointer();
    const auto count = std::ptrdiff_t(dims.prod());
    std::fill(voxels, voxels + count, 0.0f);

    for (const AnatomicalStructure* structure : spine.anatomicalStructures())
    {
        const std::string& level = structure->identifier();
        const std::vector<float> distance = meshSignedDistance(vertebraMesh(*structure), dims, pixelToWorld, reach);
        // World points of this image back to where the fixed vertebra shows them.
        const Eigen::Matrix4d toFixed = motions.at(level).inverse();
        // The fixed vertebra's box serves both images. The box of a turned mesh is axis-aligned
        // again and may have another centre, which would shift the texture against the bone.
        const Eigen::Vector3d centre =
            vertebraMesh(*fixedSpine.anatomicalStructureByIdentifier(level)).bounds().center();
#pragma omp parallel for
        // Each iteration writes just its own voxel, and the vertebrae follow one another serially,
        // so the additions do not race.
        for (std::ptrdiff_t i = 0; i < count; ++i)
        {
            const double d = distance[std::size_t(i)];
            if (d >= reach)
                continue;
            // x runs fastest, then y, then z: with dims 100 × 80 × 60, i = 16203 is pixel (3, 2,
            // 2).
            const Eigen::Vector4d pixel(double(i % dims.x()), double(i / dims.x() % dims.y()),
                                        double(i / (std::ptrdiff_t(dims.x()) * dims.y())), 1.0);
            const Eigen::Vector3d atFixed = (toFixed * pixelToWorld * pixel).head<3>();
            // Distances are negative inside: bone tends to 80 there, is 40 on the surface and
            // about 3.8 at 2.4 mm outside. The window is 0.98 on the surface, 0.5 at 4 mm and
            // about 0.0003 at `reach`, so the cut-off there leaves no visible step.
            const double bone = 80.0 / (1.0 + std::exp(d / 0.8));
            const double window = 1.0 / (1.0 + std::exp(d - 4.0));
            voxels[i] += float(bone + window * Phantoms::texturedIntensity(atFixed - centre));
        }
    }
    auto set = std::make_unique<SharedImageSet>();
    set->add(std::move(image));
    return set;
}
}    // namespace

SpineImagePair spineImagePair(const SyntheticSpinePair& pair, double spacing)
{
    std::map<std::string, Eigen::Matrix4d> unmoved;
    for (const auto& [level, motion] : pair.fixedToMoving)
        unmoved[level] = Eigen::Matrix4d::Identity();
    SpineImagePair images;
    // Each image gets its own grid from its own spine's bounds, so equal voxel indices in the two
    // images are generally different world points.
    images.fixed = spineImage(*pair.fixed, *pair.fixed, unmoved, spacing);
    images.fixed->setName("Synthetic spine images");
    images.moving = spineImage(*pair.moving, *pair.fixed, pair.fixedToMoving, spacing);
    images.moving->setName("Synthetic spine images, moved");
    return images;
}
}    // namespace Revududu::SampleData
