/*
 * Translates between an image set in memory and the sizes, datatype, affine and voxel order of a
 * NIfTI-1 image. For writing, of() checks the set and fills a layout, from which rasAffine() and
 * writeVoxels() give the placement and the data. For reading, fromHeader() comes first, because
 * placeFromRasAffine() needs its sizes; zeroedImageSet() copies the finished descriptor and matrix
 * into new frames, so the placement and the intensity mapping must be set before it, and
 * readVoxels() fills those frames. Both voxel directions share walkNiftiOrder(), so they agree on
 * the file order.
 */
#include "platform/algo/NiftiLayout.h"

#include "platform/algo/NiftiInput.h"
#include "platform/algo/NiftiOutput.h"
#include "platform/image/ImageDescriptorWorld.h"
#include "platform/image/SharedImageSet.h"

#include <nifti1_io.h>

#include <Eigen/LU>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Revududu
{
namespace
{
// Bounds the scratch buffer for images with several channels: 65536 voxels of 8-byte elements take
// 512 KiB, whatever the image size.
constexpr std::size_t pieceVoxels = 1u << 16;

struct TypePair
{
    PixelType pixelType;
    int datatype;
    std::size_t bytes;
};

// Float and HalfFloat share a datatype and an element size of 4 bytes. Float stands first, so a
// search by datatype finds it rather than HalfFloat.
constexpr TypePair typePairs[] = {
    {PixelType::Byte, NIFTI_TYPE_INT8, 1},         {PixelType::UnsignedByte, NIFTI_TYPE_UINT8, 1},
    {PixelType::Short, NIFTI_TYPE_INT16, 2},       {PixelType::UnsignedShort, NIFTI_TYPE_UINT16, 2},
    {PixelType::Int, NIFTI_TYPE_INT32, 4},         {PixelType::UnsignedInt, NIFTI_TYPE_UINT32, 4},
    {PixelType::Float, NIFTI_TYPE_FLOAT32, 4},     {PixelType::HalfFloat, NIFTI_TYPE_FLOAT32, 4},
    {PixelType::Double, NIFTI_TYPE_FLOAT64, 8},
};

// Null for a pixel type outside the table. of() turns that into an error; the other methods
// dereference the result unchecked and rely on a layout that of() or fromHeader() accepted.
const TypePair* pairOf(PixelType type)
{
    for (const TypePair& p : typePairs)
        if (p.pixelType == type)
            return &p;
    return nullptr;
}

const TypePair* pairOfDatatype(int datatype)
{
    for (const TypePair& p : typePairs)
        if (p.datatype == datatype)
            return &p;
    return nullptr;
}

/// The colour datatypes: 8-bit channels side by side in each voxel, as the host holds them.
struct ColourType
{
    int datatype;
    int channels;
};

constexpr ColourType colourTypes[] = {{NIFTI_TYPE_RGB24, 3}, {NIFTI_TYPE_RGBA32, 4}};

const ColourType* colourTypeOf(int datatype)
{
    for (const ColourType& c : colourTypes)
        if (c.datatype == datatype)
            return &c;
    return nullptr;
}

// NIfTI's RAS and the host's LPS differ in the signs of x and y.
const Eigen::Matrix4d lpsToRas = Eigen::Vector4d(-1, -1, 1, 1).asDiagonal();

bool sameGrid(const ImageDescriptor& a, const ImageDescriptor& b)
{
    // The comparison is exact because all frames share one header, which has room for one grid and
    // one mapping.
    return a.pixelType == b.pixelType && a.dimensions() == b.dimensions() && a.channels == b.channels &&
           a.spacing == b.spacing && a.shift == b.shift && a.scale == b.scale;
}

/// Walks the voxels of a set's frames in NIfTI order, where each channel's frames follow one
/// another while the host interleaves the channels of a voxel: `whole(frameBytes, count)` for
/// a frame of one channel, else `piece(frameBytes, channel, first, count)` for runs of at most
/// pieceVoxels voxels of one channel. Stops at the first call returning false.
template <class Byte, class Set, class Whole, class Piece>
bool walkNiftiOrder(const NiftiLayout& layout, Set& set, Whole&& whole, Piece&& piece)
{
    // Here file and memory order agree, so each frame passes as one run, counted in channel values
    // rather than voxels.
    if (layout.channelsInVoxel)
    {
        for (int frame = 0; frame < layout.frames; ++frame)
            if (!whole(static_cast<Byte*>(set.get(frame)->mem()->data()), layout.descriptor.numberOfElements()))
                return false;
        return true;
    }
    // For 100 x 100 x 10 voxels of 3 channels, 300000 elements make 100000 voxels, walked per
    // channel and frame as runs of 65536 and 34464.
    const std::size_t voxels = layout.descriptor.numberOfElements() / std::size_t(layout.channels);
    // The channel is the outer loop because the 5th dimension varies more slowly than the 4th,
    // which holds the frames.
    for (int channel = 0; channel < layout.channels; ++channel)
        for (int frame = 0; frame < layout.frames; ++frame)
        {
            Byte* data = static_cast<Byte*>(set.get(frame)->mem()->data());
            // A single channel is already contiguous in memory, so it needs no gathering or
            // scattering.
            if (layout.channels == 1)
            {
                if (!whole(data, voxels))
                    return false;
                continue;
            }
            for (std::size_t first = 0; first < voxels; first += pieceVoxels)
                if (!piece(data, std::size_t(channel), first, std::min(voxels - first, pieceVoxels)))
                    return false;
        }
    return true;
}
}    // namespace

// On failure the layout may be partly filled, so the returned string must be checked before the
// layout is used. channelsInVoxel is left as it was, false in a fresh layout, which sends the
// channels to the 5th dimension.
std::string NiftiLayout::of(const SharedImageSet& set, NiftiLayout& layout)
{
    if (set.size() == 0)
        return "the image set holds no image";
    for (int i = 0; i < set.size(); ++i)
    {
        const SharedImage& image = *set.get(i);
        image.syncMem();
        // walkNiftiOrder() dereferences mem() of the frames without a check, so a set lacking one
        // is refused here.
        if (!image.mem())
            return fmt::format("image {} has no memory copy", i);
        if (i == 0)
        {
            layout.descriptor = image.descriptor();
            layout.matrixFromWorld = image.matrix();
        }
        else if (!sameGrid(image.descriptor(), layout.descriptor) || image.matrix() != layout.matrixFromWorld)
            return fmt::format("image {} differs from image 0 in grid, element type, intensity mapping or matrix, "
                               "so the images cannot be frames of one NIfTI image",
                               i);
    }
    const ImageDescriptor& d = layout.descriptor;
    const TypePair* pair = pairOf(d.pixelType);
    if (!pair)
        return fmt::format("NIfTI has no datatype for pixel type {}", int(d.pixelType));
    // NIfTI-1 stores its dimensions as signed 16-bit numbers, so 32767 is the largest size.
    constexpr int maxSize = std::numeric_limits<short>::max();
    for (int size : {d.width, d.height, d.slices, d.channels, set.size()})
        if (size < 1 || size > maxSize)
            return fmt::format("a size of {} does not fit NIfTI-1 (1 to {} per dimension)", size, maxSize);
    // The slope is the reciprocal of the scale, as setIntensityMapping() shows for reading, so a
    // scale of 0 has none.
    if (d.scale == 0.0 || !std::isfinite(d.scale) || !std::isfinite(d.shift))
        return fmt::format("the intensity mapping (shift {}, scale {}) cannot be stored as scl_slope and scl_inter",
                           d.shift, d.scale);
    // rasAffine(), called below, inverts this matrix.
    if (!layout.matrixFromWorld.allFinite() || std::abs(layout.matrixFromWorld.determinant()) < 1e-12)
        return "the image matrix is not invertible";
    layout.frames = set.size();
    layout.channels = d.channels;
    layout.datatype = pair->datatype;
    const Eigen::Matrix4d affine = layout.rasAffine();
    // Negating the comparison also refuses a NaN length, which "<= 0" would let pass.
    for (int axis = 0; axis < 3; ++axis)
        if (!(affine.col(axis).head<3>().norm() > 0))
            return "a voxel axis has no length in the world";
    return "";
}

std::string NiftiLayout::fromHeader(const int dims[8], int datatype, NiftiLayout& layout)
{
    if (dims[0] < 1 || dims[0] > 7)
        return fmt::format("dim[0] is {}: 1 to 7 dimensions expected", dims[0]);
    int sizes[7];
    for (int i = 0; i < 7; ++i)
    {
        // Sizes past the count in dims[0] are taken as 1 whatever the header holds there: a count
        // of 3 with 64, 64, 30, 0 gives 64, 64, 30, 1 and so on.
        sizes[i] = i < dims[0] ? dims[i + 1] : 1;
        if (sizes[i] < 1)
            return fmt::format("dim[{}] is {}: a size must be at least 1", i + 1, sizes[i]);
    }
    // A 6th or 7th dimension of size 1 adds no voxels and is accepted.
    if (sizes[5] != 1 || sizes[6] != 1)
        return "it has more than five dimensions";
    const ColourType* colour = colourTypeOf(datatype);
    if (colour && sizes[4] != 1)
        return fmt::format("dim[5] is {}: a colour image has the channels of each voxel side by side, not in a "
                           "5th dimension",
                           sizes[4]);
    // A colour voxel is read as 3 or 4 unsigned bytes, so its element size is 1 and not the size
    // of the voxel.
    const TypePair* pair = colour ? pairOf(PixelType::UnsignedByte) : pairOfDatatype(datatype);
    if (!pair)
        return fmt::format("its datatype {} is not read (integers of 8 to 32 bits, 32 or 64-bit floats and RGB or "
                           "RGBA colours are)",
                           datatype);
    layout.frames = sizes[3];
    layout.channels = colour ? colour->channels : sizes[4];
    layout.channelsInVoxel = colour != nullptr;
    layout.descriptor = ImageDescriptor(pair->pixelType == PixelType::HalfFloat ? PixelType::Float : pair->pixelType,
                                        Eigen::Vector3i(sizes[0], sizes[1], sizes[2]), layout.channels);
    layout.datatype = datatype;
    // The product is checked at each step because header sizes can exceed 64 bits together: five
    // sizes of 32767 already come to nearly 2 to the power 75.
    std::uint64_t bytes = pair->bytes;
    for (const int factor : {sizes[0], sizes[1], sizes[2], sizes[3], layout.channels})
        if (__builtin_mul_overflow(bytes, std::uint64_t(factor), &bytes))
            return "its size overflows";
    return "";
}

// Only called on layouts whose size was checked when they were made.
std::uint64_t NiftiLayout::voxelBytes() const
{
    std::uint64_t bytes = pairOf(descriptor.pixelType)->bytes;
    for (int factor : {descriptor.width, descriptor.height, descriptor.slices, frames, channels})
        bytes *= std::uint64_t(factor);
    return bytes;
}

Eigen::Matrix4d NiftiLayout::rasAffine() const
{
    // The layout keeps world to image, while the descriptor's world mapping takes the opposite
    // direction.
    const ImageDescriptorWorld world(descriptor, matrixFromWorld.inverse());
    return lpsToRas * world.pixelToWorldMatrix();
}

std::string NiftiLayout::placeFromRasAffine(const Eigen::Matrix4d& affine)
{
    // Flipping two signs is its own inverse, so the matrix that leads from LPS to RAS also leads
    // back.
    const Eigen::Matrix4d pixelToWorld = lpsToRas * affine;
    Eigen::Vector3d spacing;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A column is the step in the world from one voxel to the next along that axis, so its
        // length is the spacing: (0, -2, 0) gives 2, and the direction stays in the matrix.
        spacing[axis] = pixelToWorld.col(axis).head<3>().norm();
        if (!(spacing[axis] > 0) || !std::isfinite(spacing[axis]))
            return "its voxel-to-world mapping is degenerate";
    }
    descriptor.setSpacing(spacing, true);
    // pixelToWorld = M · diag(spacing, 1) · T(0.5 − dims/2), solved for M, the matrix to world.
    Eigen::Matrix4d centre = Eigen::Matrix4d::Identity();
    // This undoes T by moving the origin to the middle of the voxel indexes: 4 voxels give 4 / 2 -
    // 0.5 = 1.5, halfway between 0 and 3.
    centre.topRightCorner<3, 1>() = descriptor.dimensions().cast<double>() / 2.0 - Eigen::Vector3d::Constant(0.5);
    const Eigen::Matrix4d unscale = Eigen::Vector4d(1 / spacing[0], 1 / spacing[1], 1 / spacing[2], 1).asDiagonal();
    // The inverses are applied from the right in reverse order, first the translation and then the
    // scaling, which leaves M alone.
    const Eigen::Matrix4d toWorld = pixelToWorld * centre * unscale;
    // The axes have unit length by now, so a tiny determinant means that they lie nearly in one
    // plane, not that the voxels are small.
    if (!toWorld.allFinite() || std::abs(toWorld.determinant()) < 1e-12)
        return "its voxel-to-world mapping is not invertible";
    matrixFromWorld = toWorld.inverse();
    return "";
}

// NIfTI defines the value as slope * stored + intercept, which becomes stored / scale - shift.
// Slope 2 and intercept -1000 give scale 0.5 and shift 1000, and a stored 512 means 24 either way.
void NiftiLayout::setIntensityMapping(float slope, float intercept)
{
    // Returning here leaves both scale and shift untouched, so the intercept is ignored along with
    // an unusable slope.
    if (slope == 0.f || !std::isfinite(slope))
        return;
    descriptor.scale = 1.0 / double(slope);
    descriptor.shift = std::isfinite(intercept) ? -double(intercept) : 0.0;
}

bool NiftiLayout::writeVoxels(const SharedImageSet& set, NiftiOutput& output) const
{
    const std::size_t bytes = pairOf(descriptor.pixelType)->bytes;
    const std::size_t step = std::size_t(channels) * bytes;
    std::vector<std::uint8_t> gathered(channels > 1 ? pieceVoxels * bytes : 0);
    return walkNiftiOrder<const std::uint8_t>(
        *this, set, [&](const std::uint8_t* frame, std::size_t count) { return output.write({frame, count * bytes}); },
        [&](const std::uint8_t* frame, std::size_t channel, std::size_t first, std::size_t count) {
            // With 3 channels of 2 bytes a voxel takes 6 bytes, so channel 1 of voxel 10 starts at
            // byte 10 * 6 + 2 = 62.
            const std::uint8_t* from = frame + first * step + channel * bytes;
            for (std::size_t v = 0; v < count; ++v)
                std::memcpy(gathered.data() + v * bytes, from + v * step, bytes);
            return output.write({gathered.data(), count * bytes});
        });
}

std::unique_ptr<SharedImageSet> NiftiLayout::zeroedImageSet() const
{
    auto set = std::make_unique<SharedImageSet>();
    for (int frame = 0; frame < frames; ++frame)
        set->add(std::make_shared<SharedImage>(MemImage::create(descriptor), matrixFromWorld));
    return set;
}

// The set must have at least `frames` images of this layout's descriptor, since the walk writes
// into their memory without checking sizes. After a short read the frames stay partly filled.
bool NiftiLayout::readVoxels(NiftiInput& input, SharedImageSet& set, bool swapped) const
{
    const std::size_t bytes = pairOf(descriptor.pixelType)->bytes;
    const std::size_t step = std::size_t(channels) * bytes;
    std::vector<std::uint8_t> piece(channels > 1 ? pieceVoxels * bytes : 0);
    const bool whole = walkNiftiOrder<std::uint8_t>(
        *this, set, [&](std::uint8_t* frame, std::size_t count) { return input.read(frame, count * bytes) == count * bytes; },
        [&](std::uint8_t* frame, std::size_t channel, std::size_t first, std::size_t count) {
            // A short piece is dropped whole, so no voxel receives stale bytes from the piece
            // before it.
            if (input.read(piece.data(), count * bytes) != count * bytes)
                return false;
            std::uint8_t* to = frame + first * step + channel * bytes;
            for (std::size_t v = 0; v < count; ++v)
                std::memcpy(to + v * step, piece.data() + v * bytes, bytes);
            return true;
        });
    // Swapping waits until all voxels are in place, when each frame is one contiguous run of
    // elements and a single call covers all its channels. Single bytes have no order to swap.
    if (whole && swapped && bytes > 1)
        for (int frame = 0; frame < frames; ++frame)
            nifti_swap_Nbytes(descriptor.numberOfElements(), int(bytes), set.get(frame)->mem()->data());
    return whole;
}
}    // namespace Revududu
