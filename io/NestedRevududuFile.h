#pragma once

#include "platform/core/Properties.h"
#include "platform/data/OwningDataList.h"

#include <iosfwd>
#include <memory>
#include <optional>

namespace Revududu
{
class DataList;
class Progress;

/// A block whose body is one complete container file, as the collection and collection-set
/// blocks are: nothing is written before or after the nested file, which knows where it ends.
namespace NestedRevududuFile
{
/// A nested file that was read: its elements (owned) and its file properties (null when it has
/// none).
struct Content
{
    OwningDataList data;
    std::unique_ptr<Properties> properties;
};

/// Encodes the elements with the file properties as one container file (compression options
/// 65, 0, 0, 0) and writes it to the stream: as it is encoded into the payload stream of a
/// block of the host's file (BlockPayloadStream), which drops the block on failure; into any
/// other stream in one write. False, with nothing written to another stream, when the file
/// cannot be encoded.
/// The file reports its progress to `progress` (not owned; may be null).
bool write(const DataList& data, Properties fileProperties, std::ostream& out, Progress* progress = nullptr);

/// Reads the container file that starts at the stream's position; the stream may hold more
/// after it. On success the stream is left right after the nested file. None when the bytes are
/// not a readable file; the stream is then at its end.
/// The file reports its progress to `progress` (not owned; may be null).
std::optional<Content> read(std::istream& in, Progress* progress = nullptr);
}    // namespace NestedRevududuFile
}    // namespace Revududu
