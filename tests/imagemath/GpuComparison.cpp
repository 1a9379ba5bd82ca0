/*
 * Makes the images for comparing GPU and CPU results and does the comparison. Each function turns
 * the run-time pixel type into a C++ type through visitPixelType and then works on the memory
 * image as a flat array of elements. Elements are compared as doubles, which hold every supported
 * type exactly.
 */
#include "tests/imagemath/GpuComparison.h"

#include "platform/image/TypedImage.h"

#include <cmath>
#include <random>

namespace Revududu::Testing
{
namespace
{
template <class F>
void forEachElement(const MemImage& image, F&& f)
{
    visitPixelType(image.pixelType(), [&]<class T>() {
        const auto& typed = dynamic_cast<const TypedImage<T>&>(image);
        for (std::size_t i = 0; i < typed.size(); ++i)
            f(i, double(typed.pointer()[i]));
        return true;
    });
}
}    // namespace

bool gpuWritable(PixelType type)
{
    // A float has 24 significant bits, so 32-bit integers such as 16777217 and most doubles would
    // not survive the way through it.
    return type != PixelType::Int && type != PixelType::UnsignedInt && type != PixelType::Double;
}

// The range must fit the pixel type, because converting an out-of-range double to an integer type
// is undefined. Bounds that are not whole can be exceeded by the rounding: a draw of 2.6 becomes
// 3.
std::shared_ptr<SharedImage> randomImage(const ImageDescriptor& d, double low, double high, unsigned seed, bool whole)
{
    auto image = filledImage(d, 0.0);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> draw(low, high);
    visitPixelType(d.pixelType, [&]<class T>() {
        auto& typed = dynamic_cast<TypedImage<T>&>(*image->mem());
        for (std::size_t i = 0; i < typed.size(); ++i)
            typed.pointer()[i] = T(whole ? std::round(draw(generator)) : draw(generator));
        return true;
    });
    return image;
}

std::shared_ptr<SharedImage> filledImage(const ImageDescriptor& d, double value)
{
    // `value` is stored as it is; the layout's shift and scale are not applied to it.
    auto image = std::make_shared<SharedImage>(std::shared_ptr<MemImage>(MemImage::create(d)));
    visitPixelType(d.pixelType, [&]<class T>() {
        auto& typed = dynamic_cast<TypedImage<T>&>(*image->mem());
        std::fill(typed.pointer(), typed.pointer() + typed.size(), T(value));
        return true;
    });
    return image;
}

void expectSameValues(const SharedImage& gpu, const SharedImage& cpu, double relative,
                      const std::function<bool(const Eigen::Vector3i&)>& voxelCounts)
{
    // Equal layouts are required before going on, since gpuValues is sized from the CPU image and
    // filled by the GPU image's indices. A failure leaves only this function, and the calling test
    // continues.
    ASSERT_EQ(gpu.descriptor(), cpu.descriptor());
    const ImageDescriptor d = cpu.descriptor();
    const bool exact = d.pixelType != PixelType::Float && d.pixelType != PixelType::HalfFloat &&
                       d.pixelType != PixelType::Double;
    std::vector<double> gpuValues(d.numberOfElements());
    forEachElement(*gpu.mem(), [&](std::size_t i, double v) { gpuValues[i] = v; });
    int reported = 0;
    forEachElement(*cpu.mem(), [&](std::size_t i, double c) {
        const std::size_t voxel = i / std::size_t(d.channels);
        // Channels vary fastest, then x, y and z. On a 16×16×16 grid with three channels, element
        // 1000 is channel 1 of voxel 333, which is (13, 4, 1).
        const Eigen::Vector3i at(int(voxel % std::size_t(d.width)), int(voxel / std::size_t(d.width) % std::size_t(d.height)),
                                 int(voxel / (std::size_t(d.width) * std::size_t(d.height))));
        if (voxelCounts && !voxelCounts(at))
            return;
        const double g = gpuValues[i];
        // Infinities are compared with ==, because their difference is NaN and would fail any
        // tolerance. A NaN matches only a NaN. Below magnitude 1 the tolerance is absolute: at
        // 2e-5, a value of 1000 may differ by 0.02 and one of 0.001 by 0.00002.
        const bool same = exact || std::isinf(c) ? g == c
                          : std::isnan(c)        ? std::isnan(g)
                                                 : std::abs(g - c) <= relative * std::max(1.0, std::abs(c));
        // The count goes up for every differing element, but only the first five are printed.
        if (!same && reported++ < 5)
            ADD_FAILURE() << "element " << i << " (voxel " << at.transpose() << ", channel " << i % std::size_t(d.channels)
                          << "): GPU " << g << ", CPU " << c;
    });
    EXPECT_EQ(reported, 0) << "elements that differ";
}
}    // namespace Revududu::Testing
