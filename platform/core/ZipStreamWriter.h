#pragma once

#include "platform/core/NotCopyable.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Revududu::Compression::zip
{
/// Writes a zip archive into a seekable stream as its entries come, each deflated as its bytes
/// arrive: neither an entry nor the archive is held in memory or staged in a file on the way,
/// beyond the first 64 KiB of an entry.
///
/// An entry of at most 64 KiB is deflated whole when it ends and written with its complete
/// local header; a larger one is deflated as its bytes arrive, after a local header that is
/// completed afterwards (CRC and sizes, seeking back). The header carries the sizes in a Zip64
/// field, so that an entry of any size needs no second pass. One Deflate state serves every
/// entry, so that an archive of many small entries costs little more than their bytes. The
/// central directory uses Zip64 only where a size, an offset or the number of entries needs it,
/// so that every zip reader opens what fits the classic format. Names are stored as UTF-8,
/// files with mode 0644.
class ZipStreamWriter : Utils::NotCopyable
{
public:
    explicit ZipStreamWriter(std::ostream& out);
    ~ZipStreamWriter();

    /// Ends the entry before, if any, and starts one of that name; false once anything failed.
    bool beginEntry(const std::string& name);
    /// The current entry's content: what is written to it is deflated into the archive.
    /// Writing without an entry begun fails the archive.
    std::ostream& entry();
    /// Ends the last entry and writes the central directory; false when anything failed.
    bool finish();
    /// False once anything failed: a write to the stream, or the deflation.
    bool good() const;

private:
    struct CentralRecord
    {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t inflated = 0;
        std::uint64_t offset = 0;
    };
    class DeflatingBuffer;

    bool endEntry();
    bool writeCentralDirectory();

    std::ostream& m_out;
    std::unique_ptr<DeflatingBuffer> m_buffer;
    std::unique_ptr<std::ostream> m_entry;
    std::vector<CentralRecord> m_records;
    /// Where the next byte goes in the stream.
    std::uint64_t m_position = 0;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    bool m_inEntry = false;
    bool m_failed = false;
    bool m_finished = false;
};
}    // namespace Revududu::Compression::zip
