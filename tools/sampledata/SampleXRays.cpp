/*
 * Renders synthetic X-ray frames from a collection's meshes and, separately, moves a collection's
 * structures by seeded random rigid motions. One pinhole matrix is built per view, the path
 * lengths of the meshes are summed through it, and the same matrices are attached to the image
 * set, so pixels and geometry agree. Perturbing changes the collection in place, so frames show
 * the poses it has when they are rendered.
 */
#include "tools/sampledata/SampleXRays.h"

#include "model/AnatomicalStructure.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/core/Pose.h"
#include "platform/data/Mesh.h"
#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"
#include "platform/image/SharedImage.h"
#include "platform/image/XRayProjection.h"

#include <cmath>
#include <random>

namespace Revududu::SampleData
{
namespace
{
/// A source 700 mm before `centre` against `direction`, the detector 1000 mm from it, its
/// rows along `across` and its columns downwards along −z.
XRayProjection::Matrix34 perspective(const Eigen::Vector3d& centre, const Eigen::Vector3d& direction,
                                     const Eigen::Vector3d& across, int size, double spacing)
{
    const Eigen::Vector3d source = centre - 700.0 * direction;
    Eigen::Matrix3d rotation;
    // The rows must form a right-handed frame, across × (−z) = direction, as x × (−z) = y does for
    // the first view; otherwise the matrix would hold a reflection instead of a rotation.
    rotation.row(0) = across.transpose();
    rotation.row(1) = Eigen::Vector3d(0, 0, -1).transpose();
    rotation.row(2) = direction.transpose();
    const double f = 1000.0 / spacing;
    // Pixel centres lie at whole numbers, so the middle of 512 pixels is 255.5. `centre` has depth
    // 700 and projects exactly there; at that depth the magnification is 1000/700, about 1.43.
    const double c = 0.5 * (size - 1);
    Eigen::Matrix3d k;
    k << f, 0.0, c, 0.0, f, c, 0.0, 0.0, 1.0;
    XRayProjection::Matrix34 rt;
    rt << rotation, -rotation * source;
    return k * rt;
}

std::shared_ptr<SharedImage> frame(const AnatomicalStructureCollection& collection,
                                   const XRayProjection::Matrix34& matrix, int size, double spacing)
{
    FrameProjection projection;
    projection.width = size;
    projection.height = size;
    projection.matrix = matrix;
    std::vector<float> lengths(std::size_t(size * size), 0.0f);
    for (const AnatomicalStructure* structure : collection.anatomicalStructures())
        for (const auto& [key, entry] : structure->meshes())
        {
            const std::vector<float> one = ProjectionRasterCpu::pathLengths(
                ProjectedTriangles::fromMesh(*entry.value(), Eigen::Matrix4d::Identity()), projection);
            // Overlapping meshes count once each. The absolute value keeps a mesh with negative
            // lengths from cancelling the others.
            for (std::size_t i = 0; i < one.size(); ++i)
                lengths[i] += std::abs(one[i]);
        }
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(size, size, 1));
    descriptor.setSpacing(Eigen::Vector3d(spacing, spacing, 1.0), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity()));
    auto* pixels = static_cast<float*>(image->mem()->data());
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // At least 12 everywhere, since the product of sine and cosine stays within ±1; the
            // last term adds 2 per 100 rows.
            const double background = 20.0 + 8.0 * std::sin(x / 40.0) * std::cos(y / 55.0) + 0.02 * y;
            pixels[y * size + x] = float(background + lengths[std::size_t(y * size + x)]);
        }
    return image;
}
}    // namespace

std::unique_ptr<SharedImageSet> xrayFramesOf(const AnatomicalStructureCollection& collection,
                                             const Eigen::Vector3d& centre, int size, double spacing)
{
    const std::vector<XRayProjection::Matrix34> matrices = {
        perspective(centre, Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitX(), size, spacing),
        perspective(centre, Eigen::Vector3d::UnitX(), -Eigen::Vector3d::UnitY(), size, spacing)};
    auto xrays = std::make_unique<SharedImageSet>();
    xrays->setModality(Modality::XRay);
    // Frame i belongs to matrix i, so the frames are added in the order of `matrices`.
    for (const auto& matrix : matrices)
        xrays->add(frame(collection, matrix, size, spacing));
    xrays->components().add(std::make_unique<XRayProjection>(matrices));
    return xrays;
}

void perturbStructures(AnatomicalStructureCollection& collection, double maximum, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> within(-maximum, maximum);
    const auto draw = [&] {
        // x and y are drawn in their own statement because C++ leaves the evaluation order of
        // function arguments open; three draws inside the constructor call could swap axes between
        // compilers.
        const double x = within(generator), y = within(generator);
        return Eigen::Vector3d(x, y, within(generator));
    };
    for (AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        const Mesh* mesh = nullptr;
        for (const auto& [key, entry] : structure->meshes())
            if (!mesh && entry.valid() && entry.value())
                mesh = entry.value().get();
        if (!mesh)
            continue;
        // The angles are drawn before the shift, six numbers per structure with a mesh and none
        // for one skipped above. Changing this order changes the result for a given seed.
        const Eigen::Matrix3d turn = Pose::eulerToMat(draw());
        const ScaledIso3 motion(mesh->bounds().center(), turn, draw(), 1.0);
        applyDeformation(*structure, motion, AnatomicalStructureDeformation(ScaledIso3()), *structure);
    }
}
}    // namespace Revududu::SampleData
