#include "platform/algo/NiftiHeader.h"

#include <nifti1_io.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>

namespace Revududu
{
namespace
{
constexpr std::int32_t niftiTwoHeaderSize = 540;

std::int32_t byteSwapped(std::int32_t value)
{
    return std::int32_t(__builtin_bswap32(std::uint32_t(value)));
}

/// Millimetres per unit of the header's space code, 0 for a code NIfTI does not define.
double millimetresPerUnit(int xyztUnits)
{
    switch (XYZT_TO_SPACE(xyztUnits))
    {
    case NIFTI_UNITS_UNKNOWN:    // read as mm, as every NIfTI reader does
    case NIFTI_UNITS_MM: return 1.0;
    case NIFTI_UNITS_METER: return 1000.0;
    case NIFTI_UNITS_MICRON: return 0.001;
    default: return 0.0;
    }
}

/// How many voxels the image has along a spatial axis (1 to 3); 1 beyond its dimensionality.
int voxelsAlong(const nifti_1_header& h, int axis)
{
    return axis <= h.dim[0] ? h.dim[axis] : 1;
}

/// The voxel sizes place the voxels only where no sform does (the qform scales its rotation by
/// them; without either they are the whole mapping), and only along an axis of several voxels.
/// A size there must be a positive number. Any other size places nothing (2-D images and single
/// slices often leave pixdim[3] 0, sform files all of them) and is read as 1 mm, as nibabel
/// reads it.
std::string checkedVoxelSizes(nifti_1_header& h)
{
    if (h.sform_code > 0)
        return "";
    for (int axis = 1; axis <= 3; ++axis)
    {
        if (std::isfinite(h.pixdim[axis]) && h.pixdim[axis] > 0)
            continue;
        if (voxelsAlong(h, axis) > 1)
            return fmt::format("pixdim[{}] is {}: a voxel size must be a positive number", axis, h.pixdim[axis]);
        h.pixdim[axis] = 1.f;
    }
    return "";
}

std::string checkedFields(NiftiHeader& header)
{
    nifti_1_header& h = header.fields();
    if (std::string refusal = checkedVoxelSizes(h); !refusal.empty())
        return refusal;
    if (h.dim[0] >= 4 && !std::isfinite(h.pixdim[4]))
        return fmt::format("pixdim[4] (the time step) is {}", h.pixdim[4]);
    if (millimetresPerUnit(h.xyzt_units) == 0.0)
        return fmt::format("xyzt_units {} names no unit of space", int(h.xyzt_units));
    // Writers that leave the offset 0 mean the voxels right after the header and its extension flag.
    const double offset = h.vox_offset == 0.f ? 352.0 : double(h.vox_offset);
    if (!std::isfinite(offset) || offset < 352.0 || offset != std::floor(offset) || offset > 0x1p53)
        return fmt::format("vox_offset is {}: the voxels must start at a whole byte from 352 on", h.vox_offset);
    header.voxelOffset = std::uint64_t(offset);
    return "";
}
}    // namespace

NiftiHeader::NiftiHeader()
    : m_fields(std::make_unique<nifti_1_header>())
{
}

NiftiHeader::~NiftiHeader() = default;

std::string NiftiHeader::parse(const std::uint8_t* bytes, std::size_t length, NiftiHeader& header)
{
    if (length < sizeof(std::int32_t))
        return "it is empty or shorter than a NIfTI header";
    std::int32_t sizeofHdr = 0;
    std::memcpy(&sizeofHdr, bytes, sizeof(sizeofHdr));
    if (sizeofHdr == niftiTwoHeaderSize || byteSwapped(sizeofHdr) == niftiTwoHeaderSize)
        return "it is a NIfTI-2 file (CIFTI files are NIfTI-2), and only NIfTI-1 is read";
    header.swapped = byteSwapped(sizeofHdr) == std::int32_t(size);
    if (sizeofHdr != std::int32_t(size) && !header.swapped)
        return "it is not a NIfTI-1 file (sizeof_hdr is not 348)";
    if (length < size)
        return "it is shorter than a NIfTI-1 header";
    static_assert(sizeof(nifti_1_header) == size);
    std::memcpy(&header.fields(), bytes, size);
    if (header.swapped)
        swap_nifti_header(&header.fields(), 1);
    const char* magic = header.fields().magic;
    if (std::memcmp(magic, "ni1", 4) == 0)
        return "it is the header of a NIfTI-1 pair (.hdr and .img), and only single-file NIfTI-1 is read";
    if (std::memcmp(magic, "n+1", 4) != 0)
        return "it is not a NIfTI-1 file (its magic is not \"n+1\"; an Analyze 7.5 file?)";
    return checkedFields(header);
}

Eigen::Matrix4d NiftiHeader::rasAffine() const
{
    const nifti_1_header& h = fields();
    Eigen::Matrix4d affine = Eigen::Matrix4d::Identity();
    if (h.sform_code > 0)
    {
        const float* rows[3] = {h.srow_x, h.srow_y, h.srow_z};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                affine(r, c) = rows[r][c];
    }
    else if (h.qform_code > 0)
    {
        const mat44 q = nifti_quatern_to_mat44(h.quatern_b, h.quatern_c, h.quatern_d, h.qoffset_x, h.qoffset_y,
                                               h.qoffset_z, h.pixdim[1], h.pixdim[2], h.pixdim[3],
                                               h.pixdim[0] < 0 ? -1.f : 1.f);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                affine(r, c) = q.m[r][c];
    }
    else
        affine.diagonal().head<3>() = Eigen::Vector3d(h.pixdim[1], h.pixdim[2], h.pixdim[3]);
    affine.topRows<3>() *= millimetresPerUnit(h.xyzt_units);
    return affine;
}
}    // namespace Revududu
