#include "platform/algo/NiftiIoAlgorithm.h"

#include "platform/algo/NiftiHeader.h"
#include "platform/algo/NiftiInput.h"
#include "platform/algo/NiftiKeptFields.h"
#include "platform/algo/NiftiLabelMap.h"
#include "platform/algo/NiftiLayout.h"
#include "platform/algo/NiftiOutput.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/ProgressCounter.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/String.h"
#include "platform/image/SharedImageSet.h"

#include <nifti1_io.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

namespace Revududu
{
namespace
{
constexpr const char* niftiIoLogCategory = "IO.NiftiIoAlgorithm";

bool failNiftiIo(const std::string& text)
{
    Log::log(Log::Error, niftiIoLogCategory, text);
    return false;
}

struct NiftiImageDeleter
{
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using NiftiImagePtr = std::unique_ptr<nifti_image, NiftiImageDeleter>;

mat44 toMat44(const Eigen::Matrix4d& m)
{
    mat44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = float(m(i, j));
    return r;
}

/// Whether the columns of the linear part are orthogonal, so that a rotation with voxel sizes
/// (the qform) can hold the mapping.
bool hasOrthogonalAxes(const Eigen::Matrix4d& affine)
{
    const Eigen::Matrix3d linear = affine.topLeftCorner<3, 3>();
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (std::abs(linear.col(i).dot(linear.col(j))) > 1e-6 * linear.col(i).norm() * linear.col(j).norm())
                return false;
    return true;
}

bool isCompressed(const std::string& path)
{
    return String::iEndsWith(path, ".gz");
}

/// Voxels that take a second or more to read or write, compressed: an image of that many
/// bytes reports its voxels as they go, in a few steps, where many small ones (the image sets
/// of an archive's structures) report nothing of their own.
constexpr std::uint64_t reportedVoxelBytes = std::uint64_t(64) << 20;
constexpr int voxelSteps = 20;

std::optional<ProgressCounter> voxelProgress(Progress* sink, std::uint64_t bytes, const char* description)
{
    if (!sink || bytes < reportedVoxelBytes)
        return std::nullopt;
    return std::optional<ProgressCounter>(std::in_place, sink, bytes, description, voxelSteps);
}

/// A compressed file's images are made once its stream has given this share of their voxels
/// (an eighth): what the reader makes room for is at most so many times what the stream holds.
/// The room is taken as the voxels fill it: the memory held grows with the stream alone.
constexpr std::uint64_t shownShare = 8;

/// The bytes left of a budget of inflation.
std::uint64_t leftOf(const NiftiIoAlgorithm::InflationBudget& budget)
{
    return budget.bytes > budget.taken ? budget.bytes - budget.taken : 0;
}

/// Why a file that inflates to `bytes` exceeds what is left of the budget.
std::string beyondBudget(std::uint64_t bytes, const NiftiIoAlgorithm::InflationBudget& budget)
{
    const std::string bound =
        budget.taken == 0 ? budget.bound : fmt::format("the {} bytes left of {}", leftOf(budget), budget.bound);
    return fmt::format("its header announces {} bytes once inflated, more than {}", bytes, bound);
}

/// The codes of the qform and sform, kept from the file the set was read from (both 1, scanner,
/// for a set of no file), as far as they still describe `affine`: the qform holds only a
/// rotation with voxel sizes, and a header whose codes are both 0 places voxels by their sizes
/// alone.
void settleCodes(nifti_1_header& header, const Eigen::Matrix4d& affine)
{
    if (!hasOrthogonalAxes(affine))
        header.qform_code = NIFTI_XFORM_UNKNOWN;
    if (header.qform_code > 0 || header.sform_code > 0)
        return;
    Eigen::Matrix4d bySizes = Eigen::Matrix4d::Identity();
    bySizes.diagonal().head<3>() = Eigen::Vector3d(header.pixdim[1], header.pixdim[2], header.pixdim[3]);
    if (!affine.isApprox(bySizes, 1e-6))
        header.sform_code = NIFTI_XFORM_SCANNER_ANAT;
}
}    // namespace

NiftiIoAlgorithm::NiftiIoAlgorithm(SharedImageSet* imageSet)
    : IoAlgorithm(imageSet ? IoMode::Write : IoMode::Read, FileLocation)
    , m_imageSet(imageSet)
{
}

NiftiIoAlgorithm::~NiftiIoAlgorithm() = default;

bool NiftiIoAlgorithm::createCompatible(const DataList& data, Algorithm** out)
{
    SharedImageSet* set = data.size() == 1 ? dynamic_cast<SharedImageSet*>(*data.begin()) : nullptr;
    if (!data.empty() && !set)
        return false;
    if (out)
        *out = new NiftiIoAlgorithm(set);
    return true;
}

void NiftiIoAlgorithm::compute()
{
    const bool ok = ioMode() == IoMode::Write ? write() : read();
    setStatus(ok ? Success : Error);
}

OwningDataList NiftiIoAlgorithm::takeOutput()
{
    return std::move(m_output);
}

bool NiftiIoAlgorithm::write()
{
    const std::string& path = location();
    std::string refusal;
    const bool written = Filesystem::replaceFileContent(path, [&](std::ostream& out) {
        refusal = writeTo(out, isCompressed(path));
        return refusal.empty() && bool(out);
    });
    if (!refusal.empty())
        return failNiftiIo(fmt::format("Cannot write {} as NIfTI: {}", path, refusal));
    if (!written)
        return failNiftiIo(fmt::format("Cannot write {}: {}", path, Filesystem::replacementFailure()));
    return NiftiLabelMap::writeDescription(*m_imageSet, path);
}

std::string NiftiIoAlgorithm::writeTo(std::ostream& out, bool compressed) const
{
    if (!m_imageSet)
        return "no image set is given";
    NiftiLayout layout;
    if (std::string refusal = NiftiLayout::of(*m_imageSet, layout); !refusal.empty())
        return refusal;

    int dims[8] = {layout.channels > 1 ? 5 : layout.frames > 1 ? 4 : 3, layout.descriptor.width,
                   layout.descriptor.height, layout.descriptor.slices, layout.frames, layout.channels, 1, 1};
    NiftiImagePtr nim(nifti_make_new_nim(dims, layout.datatype, 0));
    if (!nim)
        return "no header for this layout";
    const Eigen::Matrix4d affine = layout.rasAffine();
    for (int axis = 0; axis < 3; ++axis)
        nim->pixdim[axis + 1] = float(affine.col(axis).head<3>().norm());
    nim->dx = nim->pixdim[1];
    nim->dy = nim->pixdim[2];
    nim->dz = nim->pixdim[3];
    nim->sform_code = NIFTI_XFORM_SCANNER_ANAT;
    nim->sto_xyz = toMat44(affine);
    if (hasOrthogonalAxes(affine))
    {
        float qfac = 1.f;
        nifti_mat44_to_quatern(nim->sto_xyz, &nim->quatern_b, &nim->quatern_c, &nim->quatern_d, &nim->qoffset_x,
                               &nim->qoffset_y, &nim->qoffset_z, nullptr, nullptr, nullptr, &qfac);
        nim->qfac = qfac;
        nim->qform_code = NIFTI_XFORM_SCANNER_ANAT;
    }
    nim->scl_slope = float(1.0 / layout.descriptor.scale);
    nim->scl_inter = float(-layout.descriptor.shift);
    nim->xyz_units = NIFTI_UNITS_MM;
    nim->nifti_type = NIFTI_FTYPE_NIFTI1_1;
    nifti_set_iname_offset(nim.get());
    nifti_1_header header = nifti_convert_nim2nhdr(nim.get());
    NiftiKeptFields::restore(m_imageSet->properties(), header);
    settleCodes(header, affine);
    if (layout.channels > 1)
        header.intent_code = NIFTI_INTENT_VECTOR;
    else if (m_imageSet->modality() == Modality::Label)
        header.intent_code = NIFTI_INTENT_LABEL;
    else if (header.intent_code == NIFTI_INTENT_VECTOR || header.intent_code == NIFTI_INTENT_LABEL)
        // Kept from a file, these say what the set no longer is.
        header.intent_code = NIFTI_INTENT_NONE;
    // A single-file NIfTI-1: the header, four zero bytes for "no extensions", the voxels.
    const std::uint8_t noExtensions[4] = {0, 0, 0, 0};
    NiftiOutput output(out, compressed);
    const bool headed = output.write({reinterpret_cast<const std::uint8_t*>(&header), sizeof(header)}) &&
                        output.write({noExtensions, sizeof(noExtensions)});
    std::optional<ProgressCounter> voxels = voxelProgress(progress(), layout.voxelBytes(), "Writing voxels");
    output.reportTo(voxels ? &*voxels : nullptr);
    if (!(headed && layout.writeVoxels(*m_imageSet, output) && output.finish()))
        out.setstate(std::ios::badbit);
    return {};
}

bool NiftiIoAlgorithm::read()
{
    m_output = OwningDataList();
    const std::string& path = location();
    const auto refuse = [&path](const std::string& reason) {
        return failNiftiIo(fmt::format("Cannot read {}: {}", path, reason));
    };
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    NiftiInput input(path);
    if (ec || !input.isOpen())
        return failNiftiIo(fmt::format("Cannot open {}", path));
    // zlib drops what it inflated once the data prove corrupt: whatever came short may be why.
    const auto refuseUnread = [&](const std::string& reason) {
        const std::string corruption = input.corruption();
        return refuse(corruption.empty() ? reason : fmt::format("its compressed data are corrupt ({})", corruption));
    };
    std::uint8_t headerBytes[NiftiHeader::size];
    NiftiHeader header;
    const std::size_t headerLength = std::size_t(input.read(headerBytes, sizeof(headerBytes)));
    if (std::string refusal = NiftiHeader::parse(headerBytes, headerLength, header); !refusal.empty())
        return refuseUnread(refusal);
    const nifti_1_header& fields = header.fields();
    NiftiLayout layout;
    const int dims[8] = {fields.dim[0], fields.dim[1], fields.dim[2], fields.dim[3],
                         fields.dim[4], fields.dim[5], fields.dim[6], fields.dim[7]};
    if (std::string refusal = NiftiLayout::fromHeader(dims, fields.datatype, layout); !refusal.empty())
        return refuse(refusal);
    if (std::string refusal = layout.placeFromRasAffine(header.rasAffine()); !refusal.empty())
        return refuse(refusal);
    layout.setIntensityMapping(fields.scl_slope, fields.scl_inter);

    const std::uint64_t voxelBytes = layout.voxelBytes();
    const std::string cutShort = "the file is shorter than its header announces";
    const bool compressed = input.isCompressed();
    std::uint64_t end = 0;
    if (__builtin_add_overflow(header.voxelOffset, voxelBytes, &end) || (!compressed && fileSize < end))
        return refuseUnread(cutShort);
    // What a compressed file inflates is taken from the budget, whether it is read or refused.
    InflationBudget* const budget = compressed ? m_inflationBudget : nullptr;
    const Utils::ScopeGuard takenFromBudget([budget, &input] {
        if (budget)
            budget->taken += input.bytesTaken();
    });
    if (budget && end > leftOf(*budget))
        return refuse(beyondBudget(end, *budget));
    if (input.skip(header.voxelOffset - NiftiHeader::size) != header.voxelOffset - NiftiHeader::size)
        return refuseUnread(cutShort);
    std::optional<ProgressCounter> voxels = voxelProgress(progress(), voxelBytes, "Reading voxels");
    input.reportTo(voxels ? &*voxels : nullptr);
    if (compressed && input.readAhead(voxelBytes / shownShare) != voxelBytes / shownShare)
        return refuseUnread(cutShort);
    std::unique_ptr<SharedImageSet> set;
    try
    {
        set = layout.zeroedImageSet();
    }
    catch (const std::bad_alloc&)
    {
        return refuse(fmt::format("its {} bytes of voxels do not fit in memory", voxelBytes));
    }
    if (!layout.readVoxels(input, *set, header.swapped))
        return refuseUnread(cutShort);
    // Reading past the voxels makes zlib check the stream's trailer.
    char after = 0;
    if (compressed && input.read(&after, 1) == 0 && !input.corruption().empty())
        return refuseUnread(cutShort);

    std::string name = Filesystem::Path(path).fullBaseName();
    // "spine.nii.gz" is named "spine", as "spine.nii" is.
    if (isCompressed(path) && name.size() > 4 && String::iEndsWith(name, ".nii"))
        name.resize(name.size() - 4);
    set->setName(name);
    NiftiKeptFields::keep(fields, set->properties());
    NiftiLabelMap::markRead(*set, path, fields.intent_code);
    m_output.add(std::move(set));
    return true;
}
}    // namespace Revududu
