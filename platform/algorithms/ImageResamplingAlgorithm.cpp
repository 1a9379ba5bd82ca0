/*
 * Resamples each image of a set onto a target grid by pulling: for each target voxel it computes
 * the matching fractional position in the source and interpolates there. compute() picks the grid
 * and checks that voxels are present, resampleFrame() allocates the target and finds the element
 * type, and resampleInto() runs the voxel loop for that pair of types. Results gather in a local
 * set that becomes m_output only once every image has succeeded. takeOutput() then hands it over,
 * so it has to follow a successful compute().
 */
#include "platform/algorithms/ImageResamplingAlgorithm.h"

#include "platform/algorithms/TypedImageVisit.h"
#include "platform/core/Log.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/StoreAs.h"

#include <Eigen/LU>

#include <algorithm>
#include <cmath>
#include <string>

namespace Revududu
{
namespace
{
constexpr const char* resamplingLogCategory = "ImageResamplingAlgorithm";
// Points this close (in voxels) outside the extent still count as inside, so that a grid
// sharing an edge with the input does not lose its border voxels to rounding.
constexpr double extentTolerance = 1e-6;

/// Target voxel index to source (fractional) voxel index.
Eigen::Matrix4d targetToSource(const ImageDescriptorWorld& source, const ImageDescriptorWorld& target)
{
    // Read right to left: target voxel to world, then world to source voxel. Both descriptors must
    // therefore refer to the same world space.
    return source.worldToPixelMatrix() * target.pixelToWorldMatrix();
}

// The target must have the source's channel count, since the source's count sets the stride
// through both buffers.
template <class In, class Out>
void resampleInto(const TypedImage<In>& source, TypedImage<Out>& target, const Eigen::Matrix4d& toSource)
{
    using ImageMath::internal::storeAs;
    const ImageDescriptor& s = source.descriptor();
    const ImageDescriptor& t = target.descriptor();
    const std::ptrdiff_t channels = s.channels;
    const Eigen::Array3i last = s.dimensions().array() - 1;
    // Voxel centres lie at whole indices, so the extent reaches half a voxel past the outermost
    // ones: a width of 4 covers -0.5 to 3.5, plus the tolerance.
    const Eigen::Array3d lower = Eigen::Array3d::Constant(-0.5 - extentTolerance);
    const Eigen::Array3d upper = last.cast<double>() + 0.5 + extentTolerance;
    const std::ptrdiff_t strides[3] = {channels, channels * s.width, channels * s.width * s.height};
    const In* in = source.pointer();
    Out* out = target.pointer();
    // The mapping is affine, so one step along target x is a constant source offset, the matrix's
    // first column. Adding it replaces a matrix product per voxel.
    const Eigen::Vector3d stepX = toSource.block<3, 1>(0, 0);

#pragma omp parallel for schedule(static)
    for (int z = 0; z < t.slices; ++z)
    {
        Out* slice = out + std::ptrdiff_t(z) * t.width * t.height * channels;
        for (int y = 0; y < t.height; ++y)
        {
            // Recomputed for each row, so the rounding of the repeated additions builds up over
            // one row at most.
            Eigen::Vector3d u = (toSource * Eigen::Vector4d(0.0, y, z, 1.0)).head<3>();
            Out* row = slice + std::ptrdiff_t(y) * t.width * channels;
            for (int x = 0; x < t.width; ++x, u += stepX)
            {
                Out* voxel = row + std::ptrdiff_t(x) * channels;
                // Written as a negated "inside" test so that a NaN coordinate also takes this
                // branch and never reaches the cast to an index.
                if (!((u.array() >= lower).all() && (u.array() <= upper).all()))
                {
                    std::fill(voxel, voxel + channels, storeAs<Out>(0.0));
                    continue;
                }
                // Clamping to the centres gives the outer half voxel the edge value and keeps both
                // neighbours in range. With last = 3, u = 2.25 gives i0 = 2, i1 = 3, f = 0.25,
                // while u = 3.4 gives i0 = i1 = 3, f = 0. An axis of one voxel always has i0 = i1
                // = 0.
                const Eigen::Array3d clamped = u.array().max(0.0).min(last.cast<double>());
                const Eigen::Array3i i0 = clamped.floor().cast<int>();
                const Eigen::Array3i i1 = (i0 + 1).min(last);
                const Eigen::Array3d f = clamped - i0.cast<double>();
                const std::ptrdiff_t x0 = i0.x() * strides[0], x1 = i1.x() * strides[0];
                const std::ptrdiff_t y0 = i0.y() * strides[1], y1 = i1.y() * strides[1];
                const std::ptrdiff_t z0 = i0.z() * strides[2], z1 = i1.z() * strides[2];
                for (std::ptrdiff_t c = 0; c < channels; ++c)
                {
                    auto at = [&](std::ptrdiff_t xo, std::ptrdiff_t yo, std::ptrdiff_t zo) {
                        return double(in[xo + yo + zo + c]);
                    };
                    const double c00 = at(x0, y0, z0) + f.x() * (at(x1, y0, z0) - at(x0, y0, z0));
                    const double c10 = at(x0, y1, z0) + f.x() * (at(x1, y1, z0) - at(x0, y1, z0));
                    const double c01 = at(x0, y0, z1) + f.x() * (at(x1, y0, z1) - at(x0, y0, z1));
                    const double c11 = at(x0, y1, z1) + f.x() * (at(x1, y1, z1) - at(x0, y1, z1));
                    const double c0 = c00 + f.y() * (c10 - c00);
                    const double c1 = c01 + f.y() * (c11 - c01);
                    voxel[c] = storeAs<Out>(c0 + f.z() * (c1 - c0));
                }
            }
        }
    }
}

/// Image `source` resampled onto `grid`, or null for a memory image of no known element type.
std::unique_ptr<SharedImage> resampleFrame(const SharedImage& source, const ImageDescriptorWorld& grid,
                                           bool keepPixelType)
{
    const MemImage* mem = source.mem();
    // Starting from the source's layout carries over its channels and intensity mapping; only
    // dimensions, spacing and possibly the pixel type change.
    ImageDescriptor layout = mem->descriptor();
    layout.setDimensions(grid.dimensions(), layout.channels);
    layout.setSpacing(grid.spacing, grid.isMetric);
    if (!keepPixelType)
        layout.pixelType = PixelType::Float;
    std::shared_ptr<MemImage> target = MemImage::create(layout);
    if (!target)
        return nullptr;
    const Eigen::Matrix4d toSource = targetToSource(source.descriptorWorld(), grid);
    const bool known = visitTypedImage(*mem, [&]<class In>(const TypedImage<In>& in) {
        // The target was created with the type each branch casts to. A mismatch would throw
        // std::bad_cast, as these are reference casts.
        if (keepPixelType)
            resampleInto(in, dynamic_cast<TypedImage<In>&>(*target), toSource);
        else
            resampleInto(in, dynamic_cast<TypedImage<float>&>(*target), toSource);
    });
    if (!known)
        return nullptr;
    return std::make_unique<SharedImage>(std::move(target), grid.matrixToWorld.inverse());
}
}    // namespace

ImageResamplingAlgorithm::ImageResamplingAlgorithm(SharedImageSet& images, std::vector<ImageDescriptorWorld> grids)
    : m_images(images)
    , m_grids(std::move(grids))
{
}

ImageResamplingAlgorithm::~ImageResamplingAlgorithm() = default;

void ImageResamplingAlgorithm::compute()
{
    m_output.reset();
    // Error is set up front, so each early return reports failure and leaves no output from a
    // previous run.
    setStatus(Error);
    if (m_images.size() == 0 || m_grids.empty())
    {
        Log::log(Log::Error, resamplingLogCategory, m_grids.empty() ? "No target grid given" : "The image set holds no image");
        return;
    }
    auto output = std::make_unique<SharedImageSet>();
    output->setModality(m_images.modality());
    for (int i = 0; i < m_images.size(); ++i)
    {
        const SharedImage& source = *m_images.get(i);
        source.syncMem();
        // With 5 images and 2 grids, image 0 uses grid 0 and images 1 to 4 use grid 1.
        const ImageDescriptorWorld& grid = m_grids[std::size_t(std::min<int>(i, int(m_grids.size()) - 1))];
        const bool hasVoxels = source.mem() && source.mem()->descriptor().numberOfElements() > 0;
        std::unique_ptr<SharedImage> resampled = hasVoxels ? resampleFrame(source, grid, keepPixelType.value()) : nullptr;
        if (!resampled)
        {
            Log::log(Log::Error, resamplingLogCategory,
                     "Image " + std::to_string(i) + " has no voxels in memory of a known pixel type");
            // One failing image drops the whole result, including the images already resampled.
            return;
        }
        output->add(std::move(resampled));
    }
    m_output = std::move(output);
    setStatus(Success);
}

OwningDataList ImageResamplingAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
