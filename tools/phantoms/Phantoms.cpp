/*
 * Defines a synthetic object as a formula over world coordinates and samples it into float
 * volumes. The public image functions differ only in the formula they hand to samplePhantom, which
 * walks the voxel grid and evaluates it at each voxel's world position, taken back through the
 * motion. Since the values come from the formula and not from another image, a moved image carries
 * no interpolation error.
 */
#include "tools/phantoms/Phantoms.h"

#include "platform/image/TypedImage.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Revududu::Phantoms
{
double intensity(const Eigen::Vector3d& p)
{
    const double radius = std::sqrt(std::pow(p.x() / 34.0, 2) + std::pow(p.y() / 26.0, 2) + std::pow(p.z() / 20.0, 2));
    // A logistic edge: nearly 100 at the centre, exactly 50 on the ellipsoid where radius is 1,
    // and about 23 at radius 1.1.
    double value = 100.0 / (1.0 + std::exp((radius - 1.0) * 12.0));
    struct Blob
    {
        Eigen::Vector3d centre;
        Eigen::Vector3d sigma;
        double amplitude;
    };
    static const std::array<Blob, 5> blobs{{{{12, 8, -5}, {5, 3, 4}, 80.0},
                                            {{-10, -6, 6}, {4, 6, 3}, -60.0},
                                            {{3, -14, -8}, {3, 3, 3}, 120.0},
                                            {{-15, 10, -2}, {6, 2.5, 3}, 50.0},
                                            {{0, 4, 12}, {3, 5, 2.5}, -40.0}}};
    // Each blob is a Gaussian with its own width per axis. One sigma from the centre along an axis
    // it keeps exp(-0.5), about 0.61, of its amplitude, so the first adds about 48.5 at (17, 8,
    // -5).
    for (const Blob& blob : blobs)
        value += blob.amplitude * std::exp(-0.5 * (p - blob.centre).cwiseQuotient(blob.sigma).squaredNorm());
    return value;
}

double texture(const Eigen::Vector3d& p)
{
    constexpr double wavelength = 9.0;
    constexpr double k = 2.0 * std::numbers::pi / wavelength;
    // The divisors stretch the wavelength to 10.17 mm along y and shorten it to 8.19 mm along z.
    // The x factor has no phase, so the texture vanishes on the plane x = 0.
    return 20.0 * std::sin(k * p.x()) * std::sin(k / 1.13 * p.y() + 0.7) * std::sin(k / 0.91 * p.z() + 1.3);
}

// The texture is not confined to the body: far outside, where the intensity fades to zero, values
// still swing between about -20 and 20.
double texturedIntensity(const Eigen::Vector3d& p)
{
    return intensity(p) + texture(p);
}

namespace
{
std::shared_ptr<SharedImage> samplePhantom(double (*phantom)(const Eigen::Vector3d&), const Eigen::Vector3i& dims,
                                     double spacing, const Eigen::Affine3d& motion, const Eigen::Affine3d& pose)
{
    ImageDescriptor descriptor(PixelType::Float, dims, 1);
    descriptor.setSpacing(Eigen::Vector3d::Constant(spacing), true);
    auto result = std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, pose.matrix()));
    const Eigen::Matrix4d pixelToWorld = result->descriptorWorld().pixelToWorldMatrix();
    // Voxels look backwards: with a motion of +5 mm along x, the voxel at world (5, 0, 0) shows
    // the phantom's origin. The pose moves only the grid, not the object.
    const Eigen::Affine3d unmoved = motion.inverse();
    // The cast relies on the descriptor above asking for PixelType::Float; change both together.
    float* voxels = static_cast<TypedImage<float>*>(result->mem())->pointer();
    for (int z = 0; z < dims.z(); ++z)
        for (int y = 0; y < dims.y(); ++y)
            for (int x = 0; x < dims.x(); ++x)
            {
                const Eigen::Vector3d world = (pixelToWorld * Eigen::Vector4d(x, y, z, 1)).head<3>();
                // x runs fastest, then y, then z: for dims (4, 3, 2), voxel (1, 2, 1) has index (1
                // * 3 + 2) * 4 + 1 = 21. Widening z first keeps the product from overflowing int.
                voxels[(std::size_t(z) * dims.y() + y) * dims.x() + x] = float(phantom(unmoved * world));
            }
    return result;
}
}    // namespace

std::shared_ptr<SharedImage> image(const Eigen::Vector3i& dims, double spacing, const Eigen::Affine3d& motion,
                                   const Eigen::Affine3d& pose)
{
    return samplePhantom(&intensity, dims, spacing, motion, pose);
}

std::shared_ptr<SharedImage> texturedImage(const Eigen::Vector3i& dims, double spacing, const Eigen::Affine3d& motion,
                                           const Eigen::Affine3d& pose)
{
    return samplePhantom(&texturedIntensity, dims, spacing, motion, pose);
}
}    // namespace Revududu::Phantoms
