// rivized-sample-xrays: writes an X-ray image set of the sample spine into a container file:
// two perspective frames (AP and lateral, source to detector 1000 mm, source to the spine's
// centre 700 mm, 256 × 256 pixels of 0.6 mm) whose pixels are the path lengths (mm) through
// the spine's meshes, computed exactly on the CPU, over a smooth background. Their geometry is
// the set's XRayProjection component.
//   rivized-sample-xrays <file.brx> [<perturbed.brx> <truth.brx>]
// With the two further files it also writes the spine as the frames show it (the truth) and a
// copy in which every vertebra is turned by up to 4° about each axis (about its body centre)
// and shifted by up to 4 mm along each, drawn from a fixed seed: the start of a 2D/3D
// registration to the frames.
#include "model/AnatomicalStructure.h"
#include "model/ApplyStructureDeformation.h"
#include "platform/algo/RevududuFile.h"
#include "platform/data/DataList.h"
#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterCpu.h"
#include "platform/image/SharedImage.h"
#include "platform/core/Pose.h"
#include "platform/image/XRayProjection.h"
#include "tools/sampledata/SampleCollections.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace
{
using namespace Revududu;

constexpr int size = 256;
constexpr double spacing = 0.6;

/// A source 700 mm before `centre` against `direction`, the detector 1000 mm from it, its
/// rows along `across` and its columns downwards along −z.
XRayProjection::Matrix34 perspective(const Eigen::Vector3d& centre, const Eigen::Vector3d& direction,
                                     const Eigen::Vector3d& across)
{
    const Eigen::Vector3d source = centre - 700.0 * direction;
    Eigen::Matrix3d rotation;
    rotation.row(0) = across.transpose();
    rotation.row(1) = Eigen::Vector3d(0, 0, -1).transpose();
    rotation.row(2) = direction.transpose();
    const double f = 1000.0 / spacing;
    const double c = 0.5 * (size - 1);
    Eigen::Matrix3d k;
    k << f, 0.0, c, 0.0, f, c, 0.0, 0.0, 1.0;
    XRayProjection::Matrix34 rt;
    rt << rotation, -rotation * source;
    return k * rt;
}

std::shared_ptr<SharedImage> frame(const GenericASC& spine, const XRayProjection::Matrix34& matrix)
{
    FrameProjection projection;
    projection.width = size;
    projection.height = size;
    projection.matrix = matrix;
    std::vector<float> lengths(std::size_t(size * size), 0.0f);
    for (const AnatomicalStructure* structure : spine.anatomicalStructures())
        for (const auto& [key, entry] : structure->meshes())
        {
            const std::vector<float> one = ProjectionRasterCpu::pathLengths(
                ProjectedTriangles::fromMesh(*entry.value(), Eigen::Matrix4d::Identity()), projection);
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
            const double background = 20.0 + 8.0 * std::sin(x / 40.0) * std::cos(y / 55.0) + 0.02 * y;
            pixels[y * size + x] = float(background + lengths[std::size_t(y * size + x)]);
        }
    return image;
}
/// Turns and shifts every vertebra by its own random amount within ±maximum (degrees, mm).
void perturbVertebrae(GenericASC& spine, double maximum)
{
    std::mt19937 generator(48);
    std::uniform_real_distribution<double> within(-maximum, maximum);
    const auto draw = [&] {
        const double x = within(generator), y = within(generator);
        return Eigen::Vector3d(x, y, within(generator));
    };
    for (AnatomicalStructure* vertebra : spine.anatomicalStructures())
    {
        const Eigen::Vector3d centre = vertebra->keypoints()["Revududu.Spine.Vertebra.Body.Center"].value();
        const Eigen::Matrix3d turn = Pose::eulerToMat(draw());
        const ScaledIso3 motion(centre, turn, draw(), 1.0);
        applyDeformation(*vertebra, motion, AnatomicalStructureDeformation(ScaledIso3()), *vertebra, false, false);
    }
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf(stderr, "usage: rivized-sample-xrays <file.brx> [<perturbed.brx> <truth.brx>]\n");
        return 2;
    }
    SampleData::registerCollectionFiles();
    std::unique_ptr<GenericASC> spine;
    for (auto& [name, collection] : SampleData::sampleCollections())
        if (name == "sample-spine.brx")
            spine = std::move(collection);
    if (!spine)
        return 1;
    const Eigen::Vector3d centre(0, -10, 80);
    const std::vector<XRayProjection::Matrix34> matrices = {
        perspective(centre, Eigen::Vector3d::UnitY(), Eigen::Vector3d::UnitX()),
        perspective(centre, Eigen::Vector3d::UnitX(), -Eigen::Vector3d::UnitY())};
    SharedImageSet xrays;
    xrays.setName("Sample X-rays");
    xrays.setModality(Modality::XRay);
    for (const auto& matrix : matrices)
        xrays.add(frame(*spine, matrix));
    xrays.components().add(std::make_unique<XRayProjection>(matrices));
    if (!RevududuFile(argv[1]).save(DataList{&xrays}))
        return 1;
    if (argc == 2)
        return 0;
    if (!RevududuFile(argv[3]).save(DataList{spine.get()}))
        return 1;
    perturbVertebrae(*spine, 4.0);
    return RevududuFile(argv[2]).save(DataList{spine.get()}) ? 0 : 1;
}
