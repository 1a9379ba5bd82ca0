#pragma once

// X-ray frames rendered from synthetic CTs, and an asymmetric vertebra-like mesh, for the
// 2D/3D registrations.

#include "tests/support/XRayScene.h"

#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/core/Pose.h"
#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"

#include <Eigen/Geometry>

namespace Revududu::Testing
{
/// A perspective frame of size² pixels: the source 600 mm from the origin on the side opposite
/// the detector, which lies 1000 mm from the source with pixels of 1.6 mm (about 1 mm at the
/// origin). `view` turns the world into the camera frame (its third axis along the rays).
inline XRayProjection::Matrix34 ctFrameMatrix(int size, const Eigen::Matrix3d& view = Eigen::Matrix3d::Identity())
{
    const double f = 1000.0 / 1.6;
    const double c = 0.5 * (size - 1);
    Eigen::Matrix3d k;
    k << f, 0.0, c, 0.0, f, c, 0.0, 0.0, 1.0;
    XRayProjection::Matrix34 rt;
    rt.leftCols<3>() = view;
    rt.col(3) = Eigen::Vector3d(0, 0, 600);
    return k * rt;
}

/// Two frames at right angles: along +z, and along -x.
inline std::vector<XRayProjection::Matrix34> biplaneMatrices(int size)
{
    const Eigen::Matrix3d side = Eigen::AngleAxisd(std::numbers::pi / 2, Eigen::Vector3d::UnitY()).toRotationMatrix();
    return {ctFrameMatrix(size), ctFrameMatrix(size, side)};
}

/// Float X-ray frames holding the radiographs of `volume` in the given geometries.
inline std::unique_ptr<SharedImageSet> radiographFrames(const ScalarGrid& volume,
                                                        const std::vector<XRayProjection::Matrix34>& matrices,
                                                        int size)
{
    auto set = std::make_unique<SharedImageSet>();
    set->setModality(Modality::XRay);
    for (const auto& matrix : matrices)
    {
        ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(size, size, 1));
        auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity()));
        FrameProjection frame;
        frame.width = frame.height = size;
        frame.matrix = matrix;
        const auto drr = CT::DigitallyReconstructedRadiograph::render(volume, frame, 1);
        std::copy(drr.values.begin(), drr.values.end(), static_cast<float*>(image->mem()->data()));
        set->add(image);
    }
    set->components().add(std::make_unique<XRayProjection>(matrices));
    return set;
}

/// The radiographs of a mesh's synthetic CT (1 mm).
inline std::unique_ptr<SharedImageSet> radiographFrames(Mesh& mesh, const std::vector<XRayProjection::Matrix34>& matrices,
                                                        int size)
{
    CT::SyntheticCTFromMeshAlgorithm ct;
    ct.setMesh(mesh);
    ct.update();
    return radiographFrames(ct.volume(), matrices, size);
}

/// A vertebra-like closed mesh about `centre` (mm), with no symmetry: an elliptic body
/// (radii 15, 12, 10), a spinous process behind it and one transverse process on the +x side.
/// The body is an icosphere of `bodySubdivisions` (3: 1280 triangles, 5: 20,480), the
/// processes of 3.
inline std::unique_ptr<Mesh> vertebraLikeMesh(const Eigen::Vector3d& centre = Eigen::Vector3d::Zero(),
                                              int bodySubdivisions = 3)
{
    struct Part
    {
        Eigen::Vector3d offset;
        Eigen::Vector3d radii;
    };
    const Part parts[] = {{{0, 0, 0}, {15, 12, 10}}, {{0, -20, 3}, {4, 6, 4}}, {{22, -6, 0}, {6, 3, 3}}};
    auto mesh = std::make_unique<Mesh>("vertebra");
    for (const Part& part : parts)
    {
        const int subdivisions = &part == parts ? bodySubdivisions : 3;
        const auto ball = icosphere(Eigen::Vector3d::Zero(), 1.0, Eigen::Vector3d::UnitZ(), subdivisions);
        const auto first = std::uint32_t(mesh->numberOfVertices());
        for (int i = 0; i < ball->numberOfVertices(); ++i)
            mesh->addVertex(centre + part.offset + part.radii.cwiseProduct(ball->vertex(i)));
        for (int f = 0; f < ball->numberOfFaces(); ++f)
        {
            const auto& face = ball->faceVertices(f);
            mesh->addFace({first + face[0], first + face[1], first + face[2]});
        }
    }
    return mesh;
}

/// The vertices of a mesh in world coordinates.
inline std::vector<Eigen::Vector3d> worldVertices(const Mesh& mesh)
{
    std::vector<Eigen::Vector3d> points;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        points.push_back((mesh.matrix() * mesh.vertex(i).homogeneous()).head<3>());
    return points;
}
}    // namespace Revududu::Testing
