#include "platform/algo/NiftiIoAlgorithm.h"

#include "platform/algo/NiftiLabelMap.h"
#include "platform/algo/NiftiLayout.h"
#include "platform/core/Filesystem.h"
#include "platform/core/Log.h"
#include "platform/core/Path.h"
#include "platform/core/String.h"
#include "platform/image/SharedImageSet.h"

#include <nifti1_io.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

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

Eigen::Matrix4d fromMat44(const mat44& m)
{
    Eigen::Matrix4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m.m[i][j];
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

/// The parts, one after the other, as a gzip stream (what nifticlib and every NIfTI reader
/// open as ".nii.gz"); empty when zlib fails.
ByteBuffer gzipped(const std::vector<ByteBufferView>& parts)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    ByteBuffer out;
    std::uint8_t chunk[1 << 16];
    bool ok = true;
    for (std::size_t i = 0; i < parts.size() && ok; ++i)
    {
        const bool last = i + 1 == parts.size();
        const std::uint8_t* data = parts[i].data();
        std::size_t left = parts[i].size();
        int flush = Z_NO_FLUSH;
        do
        {
            // zlib counts in 32 bits: feed large parts in slices.
            const uInt slice = uInt(std::min<std::size_t>(left, 1u << 30));
            stream.next_in = const_cast<Bytef*>(data);
            stream.avail_in = slice;
            data += slice;
            left -= slice;
            flush = last && left == 0 ? Z_FINISH : Z_NO_FLUSH;
            do
            {
                stream.next_out = chunk;
                stream.avail_out = sizeof(chunk);
                const int result = deflate(&stream, flush);
                ok = ok && result != Z_STREAM_ERROR;
                out.insert(out.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
            } while (ok && stream.avail_out == 0);
        } while (ok && left > 0);
    }
    deflateEnd(&stream);
    return ok ? out : ByteBuffer();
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
    NiftiLayout layout;
    if (std::string refusal = NiftiLayout::of(*m_imageSet, layout); !refusal.empty())
        return failNiftiIo(fmt::format("Cannot write {} as NIfTI: {}", path, refusal));

    int dims[8] = {layout.channels > 1 ? 5 : layout.frames > 1 ? 4 : 3, layout.descriptor.width,
                   layout.descriptor.height, layout.descriptor.slices, layout.frames, layout.channels, 1, 1};
    NiftiImagePtr nim(nifti_make_new_nim(dims, layout.datatype, 0));
    if (!nim)
        return failNiftiIo(fmt::format("Cannot write {} as NIfTI: no header for this layout", path));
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
    if (layout.channels > 1)
        nim->intent_code = NIFTI_INTENT_VECTOR;
    else if (m_imageSet->modality() == Modality::Label)
        nim->intent_code = NIFTI_INTENT_LABEL;
    nim->nifti_type = NIFTI_FTYPE_NIFTI1_1;
    nifti_set_iname_offset(nim.get());
    const nifti_1_header header = nifti_convert_nim2nhdr(nim.get());
    const ByteBuffer voxels = layout.niftiOrderedVoxels(*m_imageSet);
    // A single-file NIfTI-1: the header, four zero bytes for "no extensions", the voxels.
    const std::uint8_t noExtensions[4] = {0, 0, 0, 0};
    const std::vector<ByteBufferView> parts = {
        ByteBufferView(reinterpret_cast<const std::uint8_t*>(&header), sizeof(header)),
        ByteBufferView(noExtensions, sizeof(noExtensions)), ByteBufferView(voxels)};
    if (isCompressed(path))
    {
        const ByteBuffer compressed = gzipped(parts);
        if (compressed.empty())
            return failNiftiIo(fmt::format("Cannot write {}: the compression failed", path));
        if (!Filesystem::replaceFileContent(path, {ByteBufferView(compressed)}))
            return failNiftiIo(fmt::format("Cannot write {}: {}", path, std::strerror(errno)));
    }
    else if (!Filesystem::replaceFileContent(path, parts))
        return failNiftiIo(fmt::format("Cannot write {}: {}", path, std::strerror(errno)));
    return NiftiLabelMap::writeDescription(*m_imageSet, path);
}

bool NiftiIoAlgorithm::read()
{
    m_output = OwningDataList();
    const std::string& path = location();
    std::error_code ec;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, ec);
    if (ec)
        return failNiftiIo(fmt::format("Cannot open {}", path));
    nifti_set_debug_level(0);
    NiftiImagePtr nim(nifti_image_read(path.c_str(), 0));
    if (!nim)
        return failNiftiIo(fmt::format("Cannot read {}: not a NIfTI-1 file", path));
    if (nim->nifti_type != NIFTI_FTYPE_NIFTI1_1)
        return failNiftiIo(fmt::format("Cannot read {}: only single-file NIfTI-1 is read", path));
    NiftiLayout layout;
    const int dims[8] = {nim->dim[0], nim->dim[1], nim->dim[2], nim->dim[3],
                         nim->dim[4], nim->dim[5], nim->dim[6], nim->dim[7]};
    if (std::string refusal = NiftiLayout::fromHeader(dims, nim->datatype, layout); !refusal.empty())
        return failNiftiIo(fmt::format("Cannot read {}: {}", path, refusal));
    const std::uint64_t voxelBytes = layout.voxelBytes();
    if (std::uint64_t(nim->nvox) * std::uint64_t(nim->nbyper) != voxelBytes)
        return failNiftiIo(fmt::format("Cannot read {}: its header is inconsistent", path));
    // A compressed file's size says nothing of its voxels; nifticlib's read below finds one that
    // is cut short.
    if (nim->iname_offset < 0 || (!isCompressed(path) && (fileSize < std::uint64_t(nim->iname_offset) ||
                                                          fileSize - std::uint64_t(nim->iname_offset) < voxelBytes)))
        return failNiftiIo(fmt::format("Cannot read {}: the file is shorter than its header announces", path));
    if (nifti_image_load(nim.get()) != 0 || !nim->data)
        return failNiftiIo(fmt::format("Cannot read {}: its voxels cannot be read", path));

    const Eigen::Matrix4d affine = fromMat44(nim->sform_code > 0 ? nim->sto_xyz : nim->qto_xyz);
    if (std::string refusal = layout.placeFromRasAffine(affine); !refusal.empty())
        return failNiftiIo(fmt::format("Cannot read {}: {}", path, refusal));
    layout.setIntensityMapping(nim->scl_slope, nim->scl_inter);
    std::unique_ptr<SharedImageSet> set = layout.imageSet(static_cast<const std::uint8_t*>(nim->data));
    std::string name = Filesystem::Path(path).fullBaseName();
    // "spine.nii.gz" is named "spine", as "spine.nii" is.
    if (isCompressed(path) && name.size() > 4 && String::iEndsWith(name, ".nii"))
        name.resize(name.size() - 4);
    set->setName(name);
    NiftiLabelMap::markRead(*set, path, nim->intent_code);
    m_output.add(std::move(set));
    return true;
}
}    // namespace Revududu
