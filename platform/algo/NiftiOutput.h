#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/DeflatingWriter.h"

#include <optional>
#include <ostream>

namespace Revududu
{
/// The bytes of a NIfTI file written to a stream a piece at a time, as a gzip stream (what every
/// reader opens as ".nii.gz") or plainly, so that a writer never holds the whole file.
class NiftiOutput
{
public:
    NiftiOutput(std::ostream& out, bool compressed);
    NiftiOutput(const NiftiOutput&) = delete;
    NiftiOutput& operator=(const NiftiOutput&) = delete;

    /// False once anything failed.
    bool write(ByteBufferView piece);
    /// Ends the gzip stream; false when anything failed.
    bool finish();

private:
    std::ostream& m_out;
    std::optional<Compression::DeflatingWriter> m_deflater;
    bool m_ok = true;
};
}    // namespace Revududu
