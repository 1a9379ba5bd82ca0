#pragma once

#include "platform/core/NotCopyable.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace Revududu::Compression
{
/// Deflates bytes into a stream as they come, so that a writer never holds what it compresses:
/// raw Deflate (a zip entry's data) or a gzip stream (what readers open as ".gz"). One writer
/// may deflate stream after stream (restart()), keeping zlib's state of a quarter of a megabyte
/// rather than making it anew for each of many small zip entries.
class DeflatingWriter : Utils::NotCopyable
{
public:
    enum class Framing
    {
        Raw,
        Gzip
    };

    DeflatingWriter(std::ostream& out, Framing framing);
    ~DeflatingWriter();

    /// Begins a new Deflate stream into `out`, whatever became of the last one; false when zlib
    /// could not be set up.
    bool restart(std::ostream& out);
    /// False once anything failed: zlib, or a write to the stream.
    bool write(const void* data, std::size_t size);
    /// Ends the Deflate stream; false when anything failed.
    bool finish();
    /// The compressed bytes written to the stream since it began.
    std::uint64_t written() const { return m_written; }

private:
    bool deflateBytes(const Bytef* data, std::size_t size, int flush);

    std::ostream* m_out;
    z_stream m_stream{};
    std::uint64_t m_written = 0;
    bool m_initialised = false;
    bool m_ok = false;
};
}    // namespace Revududu::Compression
