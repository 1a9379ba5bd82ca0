/*
 * Builds a stack of ever coarser float grids from the first channel of an image. The constructor
 * converts the stored values once, then derives each level from the one before it until the
 * requested number is reached or the next level would be too small. Each level carries its own
 * voxel-to-world matrix, so positions agree between levels.
 */
#include "platform/algorithms/ImagePyramid.h"

#include "platform/algorithms/ChannelValues.h"
#include "platform/algorithms/WorthThreads.h"
#include "platform/image/SharedImage.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
// The first channel as the values it stands for (the intensity mapping applied).
std::vector<float> firstChannel(const MemImage& image)
{
    const ImageDescriptor& d = image.descriptor();
    const std::optional<std::vector<double>> stored = channelValues(image, 0);
    std::vector<float> values;
    if (!stored)
        return values;
    values.reserve(stored->size());
    // Undoes the storage mapping: with scale 2 and shift 5, a stored 30 stands for 30 / 2 - 5 =
    // 10.
    for (double s : *stored)
        values.push_back(float(s / d.scale - d.shift));
    return values;
}

// Halves every axis longer than one voxel; a block cut short at the far border repeats the
// border voxel, so each coarse voxel lies at the centre of the fine voxels it stands for.
ScalarGrid halved(const ScalarGrid& fine)
{
    ScalarGrid coarse;
    Eigen::Vector3i factor;
    for (int a = 0; a < 3; ++a)
    {
        factor[a] = fine.dims[a] > 1 ? 2 : 1;
        // Rounds up so that no fine voxel is lost: 5 voxels become 3.
        coarse.dims[a] = (fine.dims[a] + factor[a] - 1) / factor[a];
    }
    Eigen::Matrix4d coarseToFine = Eigen::Matrix4d::Identity();
    for (int a = 0; a < 3; ++a)
    {
        coarseToFine(a, a) = factor[a];
        // Coarse voxel 0 averages fine voxels 0 and 1, so its centre lies at 0.5, and coarse voxel
        // 1 lies at 2.5. Without this offset each level would be displaced by half a fine voxel
        // against the one before.
        coarseToFine(a, 3) = 0.5 * (factor[a] - 1);
    }
    coarse.pixelToWorld = fine.pixelToWorld * coarseToFine;
    coarse.values.resize(std::size_t(coarse.dims.prod()));
    const std::size_t fineRow = std::size_t(fine.dims.x());
    const std::size_t fineSlice = fineRow * std::size_t(fine.dims.y());
#pragma omp parallel for if (worthThreads(fine.voxelCount()))
    for (int z = 0; z < coarse.dims.z(); ++z)
    {
        for (int y = 0; y < coarse.dims.y(); ++y)
        {
            for (int x = 0; x < coarse.dims.x(); ++x)
            {
                // The sum is local and each z writes its own coarse slice, so the threads never
                // write to the same element.
                double sum = 0.0;
                for (int dz = 0; dz < factor.z(); ++dz)
                    for (int dy = 0; dy < factor.y(); ++dy)
                        for (int dx = 0; dx < factor.x(); ++dx)
                        {
                            // On an axis of 5 voxels, coarse voxel 2 would read 4 and 5; the index
                            // 5 is clamped to 4, which then counts twice. The divisor can
                            // therefore stay the full block size.
                            const std::size_t fx = std::size_t(std::min(x * factor.x() + dx, fine.dims.x() - 1));
                            const std::size_t fy = std::size_t(std::min(y * factor.y() + dy, fine.dims.y() - 1));
                            const std::size_t fz = std::size_t(std::min(z * factor.z() + dz, fine.dims.z() - 1));
                            sum += fine.values[fz * fineSlice + fy * fineRow + fx];
                        }
                coarse.values[(std::size_t(z) * std::size_t(coarse.dims.y()) + std::size_t(y)) *
                                  std::size_t(coarse.dims.x()) +
                              std::size_t(x)] = float(sum / factor.prod());
            }
        }
    }
    return coarse;
}

bool largeEnoughToHalve(const Eigen::Vector3i& dims)
{
    // With a minimum size of 8, an axis of 15 may be halved to 8, but one of 14 would give 7 and
    // ends the pyramid. Flat axes are not tested.
    for (int a = 0; a < 3; ++a)
        if (dims[a] > 1 && (dims[a] + 1) / 2 < ImagePyramid::minimumSize)
            return false;
    // A grid of a single voxel passes the loop above but cannot shrink, and would otherwise be
    // repeated as further levels.
    return dims.maxCoeff() > 1;
}
}    // namespace

ImagePyramid::ImagePyramid(const SharedImage& image, int levels)
{
    const MemImage* mem = image.mem();
    if (!mem || mem->descriptor().numberOfElements() == 0 || !mem->data())
        return;
    ScalarGrid finest;
    finest.dims = mem->descriptor().dimensions();
    finest.pixelToWorld = image.descriptorWorld().pixelToWorldMatrix();
    finest.values = firstChannel(*mem);
    if (finest.values.empty())
        return;
    m_levels.push_back(std::move(finest));
    while (int(m_levels.size()) < levels && largeEnoughToHalve(m_levels.back().dims))
        m_levels.push_back(halved(m_levels.back()));
}
}    // namespace Revududu
