#pragma once

#include <Eigen/Core>

#include <cmath>
#include <cstddef>
#include <vector>

namespace Revududu::Bench
{
/// The grid of a CT of the trunk as scanners give it: 384 × 320 slices of 0.8 mm, 120 of them
/// 2.5 mm apart.
inline const Eigen::Vector3i trunkDimensions(384, 320, 120);
inline const Eigen::Vector3d trunkSpacing(0.8, 0.8, 2.5);

/// The labels of trunkLabels(), 1 to 8: fat, muscle, spine, lungs, liver, kidneys, aorta and
/// heart.
inline std::vector<unsigned char> trunkLabelValues()
{
    return {1, 2, 3, 4, 5, 6, 7, 8};
}

/// A label map of a trunk on a grid centred on the world origin (voxel i at spacing · (i − n/2 +
/// 0.5)): an elliptic body cross-section along z, a shell of fat around muscle in which organs
/// and bones lie, so that every voxel of the body belongs to a label and the labels border each
/// other. Defined in
/// millimetres, so a coarser grid shows the same trunk. The first and last slices lie outside
/// the body, where a scan would end, so every surface closes inside the grid.
inline std::vector<unsigned char> trunkLabels(const Eigen::Vector3i& dims, const Eigen::Vector3d& spacing)
{
    auto inEllipsoid = [](const Eigen::Vector3d& p, const Eigen::Vector3d& centre, const Eigen::Vector3d& radii) {
        return ((p - centre).array() / radii.array()).square().sum() <= 1.0;
    };
    auto inEllipse = [](double x, double y, double cx, double cy, double rx, double ry) {
        return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
    };
    const double halfLength = 0.5 * (dims.z() - 2) * spacing.z();
    std::vector<unsigned char> labels(std::size_t(dims.prod()));
    std::size_t i = 0;
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x, ++i)
            {
                const Eigen::Vector3d p = spacing.cwiseProduct(Eigen::Vector3d(x, y, z) - 0.5 * dims.cast<double>() +
                                                               Eigen::Vector3d::Constant(0.5));
                // The body's outline widens towards the chest; y runs to the back.
                const double width = 140.0 * (1.0 + 0.06 * std::sin(p.z() / 60.0)), depth = 100.0;
                if (std::abs(p.z()) >= halfLength - 1e-9 || !inEllipse(p.x(), p.y(), 0.0, 0.0, width, depth))
                    continue;
                // Vertebrae of 25.6 mm with discs of 6.4 mm between them, each a body and a
                // spinous process reaching into the fat.
                const bool vertebra = std::fmod(p.z() + 1000.0, 32.0) < 25.6;
                unsigned char label = 2;
                if (vertebra && (inEllipse(p.x(), p.y(), 0.0, 55.0, 20.0, 17.0) ||
                                 (std::abs(p.x()) < 5.0 && p.y() > 70.0 && p.y() < 92.0)))
                    label = 3;
                else if (!inEllipse(p.x(), p.y(), 0.0, 0.0, width - 20.0, depth - 20.0))
                    label = 1;
                else if (p.z() > 10.0 && (inEllipsoid(p, {-68.0, 5.0, 95.0}, {52.0, 62.0, 95.0}) ||
                                           inEllipsoid(p, {68.0, 5.0, 95.0}, {50.0, 60.0, 95.0})))
                    label = 4;
                else if (inEllipsoid(p, {-55.0, -5.0, -20.0}, {70.0, 60.0, 55.0}))
                    label = 5;
                else if (inEllipsoid(p, {-62.0, 48.0, -85.0}, {24.0, 17.0, 50.0}) ||
                         inEllipsoid(p, {62.0, 48.0, -90.0}, {24.0, 17.0, 50.0}))
                    label = 6;
                else if (inEllipse(p.x(), p.y(), -18.0, 30.0, 12.0, 12.0))
                    label = 7;
                else if (inEllipsoid(p, {15.0, -30.0, 55.0}, {55.0, 45.0, 48.0}))
                    label = 8;
                labels[i] = label;
            }
    return labels;
}
}    // namespace Revududu::Bench
