#pragma once

#include "platform/algo/IoAlgorithm.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Revududu
{
class SharedImageSet;

/// Reads and writes image sets as single-file NIfTI-1 ("nii", or gzip-compressed "nii.gz"),
/// which every NIfTI reader opens. Label maps (modality Label) carry the intent code of a label
/// map and their label table beside the file (see NiftiLabelMap), and are read back as such.
///
/// Layout. The frames of the set go into the 4th dimension and the channels of a voxel into
/// the 5th, so that a NIfTI reader sees volumes of x, y, z, frame, channel. Frames can share a
/// file only when they have the same grid, element type, intensity mapping and matrix; a set
/// whose frames differ is refused.
///
/// Values. The datatype is the image's element type (8, 16 and 32-bit integers, signed or not,
/// 32 and 64-bit floats; half floats are stored as 32-bit floats). The intensity mapping goes
/// into the scaling: scl_slope = 1/scale and scl_inter = −shift, so a stored s reads as
/// s/scale − shift in both worlds. Values are kept as stored, floats that are not numbers
/// (NaN, ±infinity) among them.
///
/// Space. The host's world coordinates are patient coordinates in mm with x to the patient's
/// left, y to the back and z to the head (LPS, as in DICOM); NIfTI's are RAS (x to the right,
/// y to the front). The affine written as sform is therefore
///     diag(−1, −1, 1, 1) · pixelToWorldMatrix(),
/// mapping voxel indices to RAS mm, and the qform holds the same mapping when it is a rotation
/// with voxel sizes (qform code 0 otherwise). Reading inverts this: the sform when it is set,
/// else the qform, else the voxel sizes alone, in the file's unit of space (metres and microns
/// are converted to mm); the spacing read is the length of each voxel axis. The codes of both
/// forms, the time step and unit, the description and the other fields the set has no place
/// for are kept from the file (NiftiKeptFields) and written back; a set of no file gets codes
/// 1 (scanner).
///
/// Memory and time. The reader reads the file once, front to back, and holds each voxel once, in
/// the images it makes, and makes them only when the file can hold what its header announces: a
/// plain file by its size; a compressed one once its stream has given an eighth of the voxels
/// (held meanwhile, then moved into the images), so that what the reader makes room for is at
/// most eight times what the stream holds, and what it fills no more than the stream holds. A large image reports its voxels as they are read
/// (inflated), from the first. Images that memory cannot hold are refused, as is everything
/// else that is not read exactly.
///
/// What NIfTI cannot hold is refused with an error naming the reason: an empty set, frames
/// that differ, a scale of 0 or a non-finite mapping. On reading, so are NIfTI-2 (and CIFTI)
/// files, NIfTI-1 pairs and Analyze files, headers whose dimensions, voxel sizes, offset or
/// unit of space are at fault (naming the field), datatypes other than the ones above, more
/// than five dimensions, files whose data end before the size their header announces, corrupt
/// compressed data and, held to a budget of inflation, compressed files that announce more
/// than is left of it.
///
/// Status Success or Error; errors are logged at level 4, category "IO.NiftiIoAlgorithm".
class NiftiIoAlgorithm : public IoAlgorithm
{
public:
    /// A writer of the image set (not owned; it must outlive compute()), or a reader when null.
    explicit NiftiIoAlgorithm(SharedImageSet* imageSet = nullptr);
    ~NiftiIoAlgorithm() override;

    /// A reader for an empty list, a writer for a list of exactly one image set.
    static bool createCompatible(const DataList& data, Algorithm** out);

    std::vector<std::string> supportedFileExtensions() const override { return {"nii", "nii.gz"}; }
    void compute() override;
    OwningDataList takeOutput() override;

    /// What the compressed files that readers read may inflate to together, for files from a
    /// source whose own bounds their inflation would escape (the image entries of an archive).
    struct InflationBudget
    {
        /// The most bytes they may inflate to.
        std::uint64_t bytes = 0;
        /// The bound as a refusal names it, after "more than": "1032 times the 17408 bytes of
        /// the archive".
        std::string bound;
        /// The bytes taken by the files read so far.
        std::uint64_t taken = 0;
    };
    /// Holds the reader's inflation to the budget (not owned; null, the default, for none): a
    /// compressed file whose header announces more than is left is refused before its voxels
    /// are inflated, and what a file inflates is taken from the budget, read or refused.
    void holdInflationTo(InflationBudget* budget) { m_inflationBudget = budget; }

    /// Writes the writer's image set to the stream as the bytes of a NIfTI-1 file, gzip-compressed
    /// or not, a piece at a time (without the label table that goes beside a file); empty when
    /// the set is written or the stream failed (it says which), else why NIfTI cannot hold it.
    std::string writeTo(std::ostream& out, bool compressed) const;

private:
    bool write();
    bool read();

    SharedImageSet* m_imageSet;
    OwningDataList m_output;
    InflationBudget* m_inflationBudget = nullptr;
};
}    // namespace Revududu
