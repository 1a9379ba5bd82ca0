#pragma once

// X-ray frames and closed meshes at known poses, for the projective renderers and the
// projected display.

#include "platform/data/Mesh.h"
#include "platform/display/FrameProjection.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/XRayProjection.h"

#include <Eigen/Geometry>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace Revududu::Testing
{
constexpr int frameSize = 256;
constexpr double pixelSpacing = 0.6;

/// A source 600 mm before the origin, looking along +z onto a detector 1000 mm from it, with
/// pixels of 0.6 mm; the principal point at the frame's centre.
inline XRayProjection::Matrix34 perspectiveMatrix(int size = frameSize)
{
    const double f = 1000.0 / pixelSpacing;
    const double c = 0.5 * (size - 1);
    Eigen::Matrix3d k;
    k << f, 0.0, c, 0.0, f, c, 0.0, 0.0, 1.0;
    XRayProjection::Matrix34 rt;
    rt << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 600;
    return k * rt;
}

/// One float frame of size² pixels of 0.6 mm centred at the origin, filled with a gradient;
/// with a perspective geometry component or, without, orthographic along +z.
inline std::unique_ptr<SharedImageSet> xrayFrame(bool perspective, int size = frameSize)
{
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i(size, size, 1));
    descriptor.setSpacing(Eigen::Vector3d(pixelSpacing, pixelSpacing, 1.0), true);
    auto image = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity()));
    auto* pixels = static_cast<float*>(image->mem()->data());
    for (int i = 0; i < size * size; ++i)
        pixels[i] = float(i % size + i / size);
    auto set = std::make_unique<SharedImageSet>();
    set->setModality(Modality::XRay);
    set->add(image);
    if (perspective)
        set->components().add(std::make_unique<XRayProjection>(std::vector{perspectiveMatrix(size)}));
    return set;
}

/// A point `distance` mm from the source along the ray through the pixel (for parallel rays,
/// from 600 mm before the plane z = 0).
inline Eigen::Vector3d alongRay(const FrameProjection& frame, double u, double v, double distance)
{
    Eigen::Vector3d origin;
    Eigen::Vector3d direction;
    frame.ray(u, v, origin, direction);
    // Parallel rays start on the plane through the origin: 600 mm along reach it.
    return origin + direction * (frame.perspective() ? distance : distance - 600.0);
}

/// An icosphere (a subdivided icosahedron, 642 vertices for 3 subdivisions) of that radius,
/// turned so that a vertex and its antipode lie on `axis`, faces counter-clockwise outside.
inline std::unique_ptr<Mesh> icosphere(const Eigen::Vector3d& centre, double radius, const Eigen::Vector3d& axis,
                                       int subdivisions = 3)
{
    const double t = std::numbers::phi;
    std::vector<Eigen::Vector3d> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<std::uint32_t, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                   {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                   {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                   {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (auto& p : v)
        p.normalize();
    for (int s = 0; s < subdivisions; ++s)
    {
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middle;
        auto mid = [&](std::uint32_t a, std::uint32_t b) {
            const auto key = std::minmax(a, b);
            const auto found = middle.find(key);
            if (found != middle.end())
                return found->second;
            v.push_back((v[a] + v[b]).normalized());
            return middle[key] = std::uint32_t(v.size() - 1);
        };
        std::vector<std::array<std::uint32_t, 3>> finer;
        for (const auto& [a, b, c] : f)
        {
            const std::uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
            finer.insert(finer.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
        }
        f = std::move(finer);
    }
    const Eigen::Quaterniond turn = Eigen::Quaterniond::FromTwoVectors(v[0], axis.normalized());
    auto mesh = std::make_unique<Mesh>("sphere");
    for (const auto& p : v)
        mesh->addVertex(centre + radius * (turn * p));
    for (const auto& face : f)
        mesh->addFace(face);
    return mesh;
}

/// A torus around `axis` through `centre`: ring radius R, tube radius r, faces outside.
inline std::unique_ptr<Mesh> torus(const Eigen::Vector3d& centre, double R, double r, const Eigen::Vector3d& axis,
                                   int ringSegments = 64, int tubeSegments = 32)
{
    const Eigen::Quaterniond turn = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitZ(), axis.normalized());
    auto mesh = std::make_unique<Mesh>("torus");
    for (int i = 0; i < ringSegments; ++i)
        for (int j = 0; j < tubeSegments; ++j)
        {
            const double u = 2.0 * std::numbers::pi * i / ringSegments;
            const double w = 2.0 * std::numbers::pi * j / tubeSegments;
            const Eigen::Vector3d p((R + r * std::cos(w)) * std::cos(u), (R + r * std::cos(w)) * std::sin(u),
                                    r * std::sin(w));
            mesh->addVertex(centre + turn * p);
        }
    auto at = [&](int i, int j) {
        return std::uint32_t((i % ringSegments) * tubeSegments + (j % tubeSegments));
    };
    for (int i = 0; i < ringSegments; ++i)
        for (int j = 0; j < tubeSegments; ++j)
        {
            mesh->addFace({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh->addFace({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return mesh;
}
}    // namespace Revududu::Testing
