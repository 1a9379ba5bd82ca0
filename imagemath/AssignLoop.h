#pragma once

#include "imagemath/SharedVoxel.h"
#include "platform/image/StoreAs.h"
#include "imagemath/VoxelValues.h"
#include "platform/image/ImageDescriptor.h"
#include "platform/image/VoxelRegion.h"

#include <Eigen/Core>
#include <omp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// The one CPU loop of the engine: every typed assignment evaluates its expression here. The
// expression's type is a template parameter, so its whole tree inlines into the loop body; no
// virtual call, allocation or lookup happens per element.
//
// The loop evaluates a voxel at a time (evalVoxel, see VoxelValues.h): all channels of a voxel
// are computed before any is stored. Typed nodes tell it, through compile-time traits, which
// cheaper traversal serves:
// - `fixedChannels`: the channel count that the expression's type fixes, so that the voxel's
//   channels are evaluated unrolled;
// - `readsVoxel` false: the value depends on the channel alone, so the stored value of each
//   channel is computed once and each thread's block of slices is filled with that pattern;
// - a typed image leaf of the target's element type is a copy, which moves each thread's
//   block of stored elements unchanged when neither side maps its values.
// All store the same values as the element-by-element rule.
namespace Revududu::ImageMath::internal
{
/// Below this many slices a target is evaluated by the calling thread alone.
inline constexpr int parallelSliceThreshold = 9;

/// What the loop needs of the target: dimensions, first element, how values are stored and the
/// voxels to assign (all of them, or a region within the grid).
template <class T>
struct AssignTarget
{
    int width = 0;
    int height = 0;
    int slices = 0;
    int channels = 0;
    std::size_t sliceSize = 0;    ///< W·H·C
    T* elements = nullptr;
    bool raw = false;    ///< stores every value as it is (then shift is −0 and scale 1)
    double shift = 0.0;
    double scale = 1.0;
    VoxelRegion region;
};

/// The target of the voxels of `region` of the elements at `elements`, laid out by `d`. Raw
/// targets, and those of shift 0 and scale 1, store every value as it is. They map by shift −0
/// and scale 1, which give every value back bit for bit (a shift of +0 would turn −0 into +0),
/// so that the mapped store serves raw targets too.
template <class T>
AssignTarget<T> assignTarget(const ImageDescriptor& d, T* elements, bool raw, const VoxelRegion& region)
{
    const bool unmapped = raw || (d.shift == 0.0 && d.scale == 1.0);
    const double shift = unmapped ? -0.0 : d.shift;
    const double scale = unmapped ? 1.0 : d.scale;
    return {d.width, d.height, d.slices, d.channels, d.sliceElements(), elements, unmapped, shift, scale, region};
}

template <class E, class T>
concept SameTypeCopy = requires { typename E::Element; } && std::is_same_v<typename E::Element, T> && E::isImageLeaf;

/// The element that stores v: mapped by the target's shift and scale unless Raw, the
/// target's `raw`, which loops decide once for many values rather than for each. Mapping a raw
/// target's value stores it unchanged too, at the cost of an addition and a multiplication.
template <bool Raw, class T>
inline T storeValue(double v, const AssignTarget<T>& target)
{
    return storeAs<T>(Raw ? v : (v + target.shift) * target.scale);
}

/// Stores the `count` values at `values` into the elements at `out`, as storeValue does.
template <bool Raw, class T>
void storeValues(const double* __restrict values, T* __restrict out, std::size_t count, const AssignTarget<T>& target)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = storeValue<Raw>(values[i], target);
}

// The channels of a voxel are evaluated together (evalVoxel) before the first is stored, so
// an expression that reads the voxel it writes (an in-place matrix product of a vector field)
// sees the voxel's old vector in every channel. Voxels are stored one after the other. C is
// the channel count when it is known at compile time, else 0. Raw: whether the target stores
// values unmapped.
template <bool Raw, int C, class T, class E>
void assignVoxels(const E& expr, const AssignTarget<T>& target, int z)
{
    const int channels = C > 0 ? C : target.channels;
    T* out = target.elements;
    VoxelBuffer<C> values{};
    Eigen::Vector4i position(0, 0, z, 0);
    const VoxelRegion& region = target.region;
    const int xEnd = region.first.x() + region.size.x();
    for (int y = region.first.y(); y < region.first.y() + region.size.y(); ++y)
    {
        position[1] = y;
        std::size_t voxel = (std::size_t(z) * std::size_t(target.height) + std::size_t(y)) * std::size_t(target.width) +
                            std::size_t(region.first.x());
        for (int x = region.first.x(); x < xEnd; ++x, ++voxel)
        {
            position[0] = x;
            VoxelFrame frame;
            expr.template evalVoxel<C>(voxel, position, channels, values.data(), &frame);
            T* element = out + voxel * std::size_t(channels);
            // Unrolled when C is known, so that the voxel's values can stay in registers.
            forEachChannel<C>(channels, [&](int c) { element[c] = storeValue<Raw>(values[std::size_t(c)], target); });
        }
    }
}

// Floating-point targets (fields, intensities) have a loop of their own for raw values, which
// spares an addition and a multiplication per element; integer targets (labels, masks) store
// raw values through the mapped loop, so that each tree compiles half as many loops for them.
template <int C, class T, class E>
void assignSliceByVoxel(const E& expr, const AssignTarget<T>& target, int z)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        if (target.raw)
            return assignVoxels<true, C>(expr, target, z);
    }
    assignVoxels<false, C>(expr, target, z);
}

// Element by element, for targets with more channels than a voxel buffer holds and for fewer
// channels than the expression's type fixes. The elements of a voxel are still all evaluated
// before the first is stored, as in the voxel loop: an in-place selection over many channels
// reads its condition from the voxel as it was.
template <class T, class E>
void assignSliceElementwise(const E& expr, const AssignTarget<T>& target, int z)
{
    const auto channels = std::size_t(target.channels);
    std::vector<double> values(channels);
    T* out = target.elements;
    Eigen::Vector4i position(0, 0, z, 0);
    const VoxelRegion& region = target.region;
    const int xEnd = region.first.x() + region.size.x();
    for (int y = region.first.y(); y < region.first.y() + region.size.y(); ++y)
    {
        position[1] = y;
        std::size_t i = std::size_t(z) * target.sliceSize +
                        (std::size_t(y) * std::size_t(target.width) + std::size_t(region.first.x())) * channels;
        for (int x = region.first.x(); x < xEnd; ++x, i += channels)
        {
            position[0] = x;
            for (std::size_t c = 0; c < channels; ++c)
            {
                position[3] = int(c);
                values[c] = expr.eval(i + c, position);
            }
            for (std::size_t c = 0; c < channels; ++c)
                out[i + c] = storeValue<false>(values[c], target);
        }
    }
}

/// Stored values of the channels of an expression that does not read voxels, when there are
/// few enough channels to keep them on the stack.
template <class T>
struct ChannelPattern
{
    static constexpr int capacity = 16;
    std::array<T, capacity> values{};
};

/// Bytes of a fill pattern that are stored one by one; the rest of a block is copied from them.
inline constexpr std::size_t fillChunkBytes = 64 * 1024;
/// Blocks of at least this many bytes are filled past the caches (see streamPattern).
inline constexpr std::size_t streamingFillBytes = 2 * 1024 * 1024;

/// The largest tile of a pattern that the bulk stores below repeat.
template <class T>
inline constexpr std::size_t maxPatternTileBytes = ChannelPattern<T>::capacity * sizeof(T) * 16;

// Fills `count` elements with the pattern in whole units of `Unit` bytes at `Unit`-byte
// boundaries: bulk(destination, tile, units) stores `units` units from `destination` on,
// repeating `tile`, the `tileBytes` bytes of the pattern that start there. The elements before
// the first boundary and after the last unit are stored one by one.
template <std::size_t Unit, class T, class Bulk>
void fillInUnits(const ChannelPattern<T>& pattern, std::size_t channels, T* out, std::size_t count,
                 std::size_t tileBytes, Bulk&& bulk)
{
    std::size_t head = 0;
    while (head < count && reinterpret_cast<std::uintptr_t>(out + head) % Unit != 0)
    {
        out[head] = pattern.values[head % channels];
        ++head;
    }
    alignas(16) unsigned char tile[maxPatternTileBytes<T>];
    for (std::size_t byte = 0; byte < tileBytes; ++byte)
    {
        const T value = pattern.values[(head + byte / sizeof(T)) % channels];
        tile[byte] = reinterpret_cast<const unsigned char*>(&value)[byte % sizeof(T)];
    }
    const std::size_t units = (count - head) * sizeof(T) / Unit;
    bulk(static_cast<void*>(out + head), static_cast<const unsigned char*>(tile), units);
    for (std::size_t i = head + units * Unit / sizeof(T); i < count; ++i)
        out[i] = pattern.values[i % channels];
}

// Plain stores (and memcpy of chunks that fit in the cache) read every cache line before they
// overwrite it; the memory then moves twice. Non-temporal stores write whole lines without
// reading them, as memset does for large blocks: a block too large to stay in the caches
// anyway is filled with them, 16 bytes at a time, from a tile of the pattern that repeats
// every 16 bytes.
template <class T>
bool streamPattern(const ChannelPattern<T>& pattern, std::size_t channels, T* out, std::size_t count)
{
#if defined(__SSE2__)
    const std::size_t period = channels * sizeof(T);
    std::size_t tileBytes = period;
    while (tileBytes % 16 != 0)
        tileBytes += period;
    if (tileBytes > maxPatternTileBytes<T> || reinterpret_cast<std::uintptr_t>(out) % sizeof(T) != 0)
        return false;
    fillInUnits<16>(pattern, channels, out, count, tileBytes,
                    [&](void* destination, const unsigned char* tile, std::size_t vectors) {
                        const std::size_t vectorsPerTile = tileBytes / 16;
                        auto* target = static_cast<__m128i*>(destination);
                        const auto* source = reinterpret_cast<const __m128i*>(tile);
                        std::size_t v = 0;
                        for (; v + vectorsPerTile <= vectors; v += vectorsPerTile)
                            for (std::size_t k = 0; k < vectorsPerTile; ++k)
                                _mm_stream_si128(target + v + k, _mm_load_si128(source + k));
                        for (std::size_t k = 0; v < vectors; ++v, ++k)
                            _mm_stream_si128(target + v, _mm_load_si128(source + k));
                        _mm_sfence();
                    });
    return true;
#else
    return false;
#endif
}

// A pattern that repeats every 8 bytes (one channel of any element type, two of 16 bits …)
// is stored 8 bytes at a time by the string store that memset itself uses for large blocks,
// which the processor carries out in whole cache lines without reading them first.
template <class T>
bool repeatWord(const ChannelPattern<T>& pattern, std::size_t channels, T* out, std::size_t count)
{
#if defined(__x86_64__)
    if (8 % (channels * sizeof(T)) != 0 || reinterpret_cast<std::uintptr_t>(out) % sizeof(T) != 0)
        return false;
    fillInUnits<8>(pattern, channels, out, count, 8, [](void* destination, const unsigned char* tile, std::size_t words) {
        std::uint64_t word;
        std::memcpy(&word, tile, sizeof(word));
        asm volatile("rep stosq" : "+D"(destination), "+c"(words) : "a"(word) : "memory");
    });
    return true;
#else
    return false;
#endif
}

// Fills `count` elements with the pattern of `channels` values, as fast as memset: memset
// itself when every byte of the pattern is the same (a zero fill above all), string or
// non-temporal stores for large blocks, and otherwise one written chunk copied over the rest
// of the block (memcpy of cached data writes without the detour of element stores).
template <class T>
void fillBlock(const ChannelPattern<T>& pattern, int channels, T* out, std::size_t count)
{
    const std::size_t c = std::size_t(channels);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pattern.values.data());
    if (std::all_of(bytes, bytes + c * sizeof(T), [&](unsigned char b) { return b == bytes[0]; }))
    {
        std::memset(out, bytes[0], count * sizeof(T));
        return;
    }
    if (count * sizeof(T) >= streamingFillBytes &&
        (repeatWord(pattern, c, out, count) || streamPattern(pattern, c, out, count)))
        return;
    const std::size_t chunk = std::min(count, std::max<std::size_t>(1, fillChunkBytes / sizeof(T) / c) * c);
    for (std::size_t i = 0; i < chunk; ++i)
        out[i] = pattern.values[i % c];
    for (std::size_t done = chunk; done < count; done += chunk)
        std::memcpy(out + done, out, std::min(chunk, count - done) * sizeof(T));
}

template <class T, class E>
ChannelPattern<T> channelPattern(const E& expr, const AssignTarget<T>& target)
{
    ChannelPattern<T> pattern;
    for (int c = 0; c < target.channels; ++c)
    {
        const double v = expr.eval(0, Eigen::Vector4i(0, 0, 0, c));
        pattern.values[std::size_t(c)] = storeValue<false>(v, target);
    }
    return pattern;
}

/// True when copying `source` into the target stores its elements unchanged.
template <class T, class E>
bool copiesUnchanged(const E& source, const AssignTarget<T>& target)
{
    return target.raw && source.readsUnmapped();
}

// The channel count of the voxel loop: the expression's own when its type fixes it, else one
// (single-channel images), three (vector fields, see unrollsVectorChannels) or the target's,
// known only at run time.
template <class T, class E>
void assignSliceOfChannels(const E& expr, const AssignTarget<T>& target, int z)
{
    constexpr int fixed = E::fixedChannels;
    if constexpr (fixed > 0 && fixed <= maxVoxelChannels)
    {
        if (target.channels == fixed)
            return assignSliceByVoxel<fixed>(expr, target, z);
    }
    else
    {
        if (target.channels == 1)
            return assignSliceByVoxel<1>(expr, target, z);
        // Vector fields: their three channels unrolled, kept in registers between the nodes.
        if constexpr (unrollsVectorChannels<T>)
        {
            if (target.channels == 3)
                return assignSliceByVoxel<3>(expr, target, z);
        }
        if (target.channels <= maxVoxelChannels)
            return assignSliceByVoxel<0>(expr, target, z);
    }
    assignSliceElementwise(expr, target, z);
}

/// The slices [begin, end) of one thread of a team.
struct SliceBlock
{
    int begin = 0;
    int end = 0;
};

/// The block of team member `member` of `members`: contiguous blocks of nearly equal size in
/// member order, the first `slices % members` members taking one slice more, as OpenMP's static
/// schedule deals them.
inline SliceBlock sliceBlock(int slices, int member, int members)
{
    const int base = slices / members;
    const int extra = slices % members;
    const int begin = member * base + std::min(member, extra);
    return {begin, begin + base + (member < extra ? 1 : 0)};
}

// Fills and unchanged copies of whole slices treat a block as one run of memory, so that
// memset-like fills and memcpy work on the largest pieces they can; everything else goes slice
// by slice.
template <class T, class E>
void assignBlock(const E& expr, const AssignTarget<T>& target, SliceBlock block, bool unchangedCopy,
                 const ChannelPattern<T>* pattern)
{
    if (block.begin >= block.end)
        return;
    const bool wholeSlices = target.region.first.x() == 0 && target.region.first.y() == 0 &&
                             target.region.size.x() == target.width && target.region.size.y() == target.height;
    if (!wholeSlices)
    {
        for (int z = block.begin; z < block.end; ++z)
            assignSliceOfChannels(expr, target, z);
        return;
    }
    const std::size_t offset = std::size_t(block.begin) * target.sliceSize;
    const std::size_t count = std::size_t(block.end - block.begin) * target.sliceSize;
    if constexpr (!E::readsVoxel)
    {
        if (pattern)
            return fillBlock(*pattern, target.channels, target.elements + offset, count);
    }
    if constexpr (SameTypeCopy<E, T>)
    {
        if (unchangedCopy)
        {
            // Distinct images never overlap; an image copied onto itself is left as it is.
            if (expr.data() != target.elements)
                std::memcpy(target.elements + offset, expr.data() + offset, count * sizeof(T));
            return;
        }
    }
    for (int z = block.begin; z < block.end; ++z)
        assignSliceOfChannels(expr, target, z);
}

/// Evaluates `expr` for every element of the target's region and stores the results, slice
/// by slice: by the calling thread alone when the region has fewer than
/// parallelSliceThreshold slices, otherwise by an OpenMP team that splits its slices into
/// contiguous blocks. All channels of a voxel are evaluated before they are stored, and each
/// voxel is stored before the next one is evaluated; the stored values do not depend on the
/// number of threads. Elements outside the region are neither read as targets nor written.
///
/// The caller guarantees that the region lies within the grid and that every element the
/// expression reads exists (see readableFor).
template <class T, class E>
void assignTyped(const E& expr, const AssignTarget<T>& target)
{
    if (target.slices < 1 || target.sliceSize == 0 || target.region.isEmpty())
        return;

    ChannelPattern<T> pattern;
    const ChannelPattern<T>* fillPattern = nullptr;
    if constexpr (!E::readsVoxel)
    {
        if (target.channels <= ChannelPattern<T>::capacity)
        {
            pattern = channelPattern(expr, target);
            fillPattern = &pattern;
        }
    }
    bool unchangedCopy = false;
    if constexpr (SameTypeCopy<E, T>)
        unchangedCopy = copiesUnchanged(expr, target);

    const int slices = target.region.size.z();
    const bool parallel = slices >= parallelSliceThreshold;
    const int threads = parallel ? omp_get_max_threads() : 1;
#pragma omp parallel num_threads(threads) if (parallel)
    {
        const int member = omp_get_thread_num();
        SliceBlock block = sliceBlock(slices, member, omp_get_num_threads());
        block.begin += target.region.first.z();
        block.end += target.region.first.z();
        assignBlock(expr, target, block, unchangedCopy, fillPattern);
    }
}
}    // namespace Revududu::ImageMath::internal
