#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <string>

// nifticlib's record of the header (nifti1.h). Only the reader's own sources see it whole: the
// package does not hand nifticlib's include folder to the libraries that use it.
struct nifti_1_header;

namespace Revududu
{
/// The 348 bytes that start a single-file NIfTI-1 image, in this machine's byte order and
/// checked for what a reader relies on: the magic, the dimensions, the voxel sizes that place
/// voxels, the offset of the voxels and the unit of space.
struct NiftiHeader
{
    static constexpr std::size_t size = 348;

    NiftiHeader();
    ~NiftiHeader();
    NiftiHeader(const NiftiHeader&) = delete;
    NiftiHeader& operator=(const NiftiHeader&) = delete;

    /// The fields, all zero until parse() fills them.
    nifti_1_header& fields() { return *m_fields; }
    const nifti_1_header& fields() const { return *m_fields; }
    /// Whether the file was written in the other byte order, so that its voxels are too.
    bool swapped = false;
    /// Where the voxels start in the (uncompressed) file.
    std::uint64_t voxelOffset = size;

    /// Reads a header from the first `length` bytes of a file; "" on success, else why the file
    /// is not read, naming the field at fault.
    static std::string parse(const std::uint8_t* bytes, std::size_t length, NiftiHeader& header);

    /// Voxel index to RAS in mm: the sform when its code is set, else the qform, else the voxel
    /// sizes alone (as every NIfTI reader chooses), scaled from the file's unit of space.
    Eigen::Matrix4d rasAffine() const;

private:
    std::unique_ptr<nifti_1_header> m_fields;
};
}    // namespace Revududu
