#include "platform/algorithms/ImagePyramid.h"

#include "platform/image/SharedImage.h"

#include <algorithm>
#include <cmath>

namespace Revududu
{
namespace
{
template <class T>
void readFirstChannel(const MemImage& image, std::vector<float>& out)
{
    const ImageDescriptor& d = image.descriptor();
    const T* data = static_cast<const T*>(image.data());
    const std::size_t channels = std::size_t(d.channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(double(data[i * channels]) / d.scale - d.shift);
}

std::vector<float> firstChannel(const MemImage& image)
{
    const ImageDescriptor& d = image.descriptor();
    std::vector<float> values(std::size_t(d.width) * std::size_t(d.height) * std::size_t(d.slices));
    switch (d.pixelType)
    {
        case PixelType::Byte: readFirstChannel<char>(image, values); break;
        case PixelType::UnsignedByte: readFirstChannel<unsigned char>(image, values); break;
        case PixelType::Short: readFirstChannel<short>(image, values); break;
        case PixelType::UnsignedShort: readFirstChannel<unsigned short>(image, values); break;
        case PixelType::Int: readFirstChannel<int>(image, values); break;
        case PixelType::UnsignedInt: readFirstChannel<unsigned int>(image, values); break;
        case PixelType::Float:
        case PixelType::HalfFloat: readFirstChannel<float>(image, values); break;
        case PixelType::Double: readFirstChannel<double>(image, values); break;
    }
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
        coarse.dims[a] = (fine.dims[a] + factor[a] - 1) / factor[a];
    }
    Eigen::Matrix4d coarseToFine = Eigen::Matrix4d::Identity();
    for (int a = 0; a < 3; ++a)
    {
        coarseToFine(a, a) = factor[a];
        coarseToFine(a, 3) = 0.5 * (factor[a] - 1);
    }
    coarse.pixelToWorld = fine.pixelToWorld * coarseToFine;
    coarse.values.resize(std::size_t(coarse.dims.prod()));
    const std::size_t fineRow = std::size_t(fine.dims.x());
    const std::size_t fineSlice = fineRow * std::size_t(fine.dims.y());
#pragma omp parallel for if (fine.voxelCount() >= ScalarGrid::parallelVoxels)
    for (int z = 0; z < coarse.dims.z(); ++z)
    {
        for (int y = 0; y < coarse.dims.y(); ++y)
        {
            for (int x = 0; x < coarse.dims.x(); ++x)
            {
                double sum = 0.0;
                for (int dz = 0; dz < factor.z(); ++dz)
                    for (int dy = 0; dy < factor.y(); ++dy)
                        for (int dx = 0; dx < factor.x(); ++dx)
                        {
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
    for (int a = 0; a < 3; ++a)
        if (dims[a] > 1 && (dims[a] + 1) / 2 < ImagePyramid::minimumSize)
            return false;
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
    m_levels.push_back(std::move(finest));
    while (int(m_levels.size()) < levels && largeEnoughToHalve(m_levels.back().dims))
        m_levels.push_back(halved(m_levels.back()));
}
}    // namespace Revududu
