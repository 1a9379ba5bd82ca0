#pragma once

#include "platform/core/ByteBuffer.h"
#include "platform/core/DeflatingWriter.h"

#include <optional>
#include <ostream>

namespace Revududu
{
class ProgressCounter;

/// The bytes of a NIfTI file written to a stream a piece at a time, as a gzip stream (what every
/// reader opens as ".nii.gz") or plainly, so that a writer never holds the whole file.
class NiftiOutput
{
public:
    NiftiOutput(std::ostream& out, bool compressed);
    NiftiOutput(const NiftiOutput&) = delete;
    NiftiOutput& operator=(const NiftiOutput&) = delete;

    /// Counts the bytes written from now on in `counter` (not owned; null for none), a slice at
    /// a time, so that a large image reports as it goes.
    void reportTo(ProgressCounter* counter) { m_counter = counter; }
    /// False once anything failed.
    bool write(ByteBufferView piece);
    /// Ends the gzip stream; false when anything failed.
    bool finish();

private:
    std::ostream& m_out;
    std::optional<Compression::DeflatingWriter> m_deflater;
    ProgressCounter* m_counter = nullptr;
    bool m_ok = true;
};
}    // namespace Revududu
