#pragma once

#include "imagemath/Array.h"
#include "platform/image/SharedImage.h"
#include "platform/image/StoreAs.h"
#include "platform/image/TypedImage.h"
#include "tests/support/GlExpectations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Assigning one expression on the GPU and on the CPU and comparing the two images: the GPU path
// is the host's evaluator alone (ArrayGl::assignGl) into a target on the GPU, the CPU path the
// typed loop of the target's element type.
namespace Revududu::Testing
{
/// The grid the GPU and CPU paths are compared on: 4096 voxels, the GPU's work groups whole.
inline const Eigen::Vector3i comparisonGrid(16, 16, 16);

/// Whether the GPU evaluator writes targets of this type (floats carry their values exactly).
bool gpuWritable(PixelType type);

/// An image of the layout with whole-valued elements in [low, high] (every value of a type keeps
/// them exactly), or any values in that range when `whole` is false (float types only), drawn
/// with a fixed seed.
std::shared_ptr<SharedImage> randomImage(const ImageDescriptor& d, double low, double high, unsigned seed,
                                         bool whole = true);
inline std::shared_ptr<SharedImage> randomImage(PixelType type, const Eigen::Vector3i& dims, int channels, double low,
                                                double high, unsigned seed, bool whole = true)
{
    return randomImage(ImageDescriptor(type, dims, channels), low, high, seed, whole);
}

/// An image of the layout holding `value` in every element.
std::shared_ptr<SharedImage> filledImage(const ImageDescriptor& d, double value);

/// `image`, given a GPU copy: the trees that read it and follow their data are then evaluated
/// on the GPU.
inline std::shared_ptr<SharedImage> withGpuCopy(std::shared_ptr<SharedImage> image)
{
    image->gl();
    return image;
}

/// Expects the two images to hold the same elements: exactly for integer types, within
/// `relative`·max(1, |cpu|) for float ones. `voxelCounts` (when given) says which voxels count.
void expectSameValues(const SharedImage& gpu, const SharedImage& cpu, double relative = 2e-5,
                      const std::function<bool(const Eigen::Vector3i&)>& voxelCounts = {});

/// Evaluates `expr` into `target` on the CPU in element type T: the values of the expression's
/// typed form, stored by the CPU path's rule, element by element on this thread (the typed
/// loop itself, with its OpenMP region and its faster traversals, is tested with the loop; a
/// plain loop keeps this reference cheap to compile for every expression and element type).
/// Not for expressions that read their target: each element is stored before the next one of
/// the voxel is evaluated.
template <class T, class E>
void assignOnCpu(SharedImage& target, const E& expr, bool raw = false)
{
    const auto typed = expr.template convertToMemImgExpr<T>();
    const ImageDescriptor d = target.descriptor();
    ASSERT_TRUE(typed.readableFor(d)) << "the expression cannot be read on the target's grid";
    T* out = static_cast<TypedImage<T>&>(*target.mem()).pointer();
    std::size_t i = 0;
    for (int z = 0; z < d.slices; ++z)
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                for (int c = 0; c < d.channels; ++c, ++i)
                {
                    const double v = typed.eval(i, Eigen::Vector4i(x, y, z, c));
                    out[i] = ImageMath::internal::storeAs<T>(raw ? v : (v + d.shift) * d.scale);
                }
    target.setDirtyMem();
}

/// Evaluates `expr` into `target` in element type T by the typed loop of the target's
/// assignment on the CPU (OpenMP region and faster traversals included), for the expressions
/// whose values, not whose GPU path, a test checks.
template <class T, class E>
void assignByTypedLoop(SharedImage& target, const E& expr)
{
    auto typedTarget = ImageMath::Array<SharedImage>(target).convertToMemImgExpr<T>();
    ASSERT_TRUE(typedTarget.assignFrom(expr.template convertToMemImgExpr<T>()));
    target.setDirtyMem();
}

/// Offers `expr` to the GPU evaluator alone, as the target's assignment would, with the target
/// given a GPU copy first, so that a tree which follows its data is taken as well as one sent to
/// the GPU; true when it evaluated it.
template <class E>
bool assignOnGpu(SharedImage& target, const E& expr, bool raw = false)
{
    target.gl();
    ImageMath::Array<SharedImage> leaf(target, raw);
    return leaf.assignGl(expr);
}

/// The pixel types whose CPU element type is T (float serves half floats too).
template <class T>
std::vector<PixelType> pixelTypesOf()
{
    if constexpr (std::is_same_v<T, float>)
        return {PixelType::Float, PixelType::HalfFloat};
    else
        return {Utils::pixelTypeId<T>()};
}

/// Calls f.template operator()<T>(type) for each pixel type of the element types Ts (every
/// element type when none is given), T the type's CPU element type. Only the listed element
/// types are compiled.
template <class... Ts, class F>
void forEachPixelType(F&& f)
{
    if constexpr (sizeof...(Ts) == 0)
        forEachPixelType<char, unsigned char, short, unsigned short, int, unsigned int, float, double>(f);
    else
        (
            [&] {
                for (PixelType type : pixelTypesOf<Ts>())
                {
                    SCOPED_TRACE(int(type));
                    f.template operator()<Ts>(type);
                }
            }(),
            ...);
}

/// Assigns `expr` on both paths to two new images of layout `d` and compares them. The GPU
/// must take it exactly when OpenGL is on and the target type is one it writes.
template <class T, class E>
void expectGpuAgreesWithCpu(const ImageDescriptor& d, const E& expr, double relative = 2e-5,
                            const std::function<bool(const Eigen::Vector3i&)>& voxelCounts = {})
{
    const auto gpu = filledImage(d, 0.0);
    const auto cpu = filledImage(d, 0.0);
    const bool onGpu = assignOnGpu(*gpu, expr);
    EXPECT_EQ(onGpu, glAvailable() && gpuWritable(d.pixelType));
    assignOnCpu<T>(*cpu, expr);
    if (onGpu)
        expectSameValues(*gpu, *cpu, relative, voxelCounts);
}
}    // namespace Revududu::Testing
