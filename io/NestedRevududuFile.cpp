#include "io/NestedRevududuFile.h"

#include "platform/algo/BlockPayloadStream.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/ByteBuffer.h"
#include "platform/core/MemoryInputStream.h"
#include "platform/data/DataList.h"

#include <istream>
#include <ostream>

namespace Revududu::NestedRevududuFile
{
bool write(const DataList& data, Properties fileProperties, std::ostream& out, Progress* progress)
{
    const auto save = [&](RevududuFile& file) {
        file.setProgress(progress);
        file.setFileProperties(std::move(fileProperties));
        file.setCompressionOptions(65, 0, 0, 0);
        return file.save(data);
    };
    // The host drops a block whose plug-in fails: the file goes straight into its stream, never
    // held whole. Any other stream gets the file in one write, or nothing.
    if (dynamic_cast<BlockPayloadStream*>(&out))
    {
        RevududuFile file(out);
        return save(file);
    }
    ByteBuffer bytes;
    RevududuFile file(bytes);
    if (!save(file))
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

namespace
{
/// Loads the file at the start of the bytes, which begin at `start` in the stream, and puts the
/// stream right after it.
std::optional<Content> readFrom(ByteBufferView bytes, std::istream& in, std::istream::pos_type start,
                                Progress* progress)
{
    RevududuFile file(bytes);
    file.setProgress(progress);
    std::optional<OwningDataList> data = file.load(-1);
    if (!data)
        return std::nullopt;
    in.clear();
    in.seekg(start + std::istream::off_type(file.getReadPosition()));
    Properties* properties = file.fileProperties();
    return Content{std::move(*data), properties ? std::make_unique<Properties>(std::move(*properties)) : nullptr};
}
}    // namespace

std::optional<Content> read(std::istream& in, Progress* progress)
{
    // The host hands blocks over in memory: those bytes are read where they are.
    if (auto* memory = dynamic_cast<MemoryInputStream*>(&in))
    {
        const std::istream::pos_type start = in.tellg();
        const ByteBufferView unread = memory->unread();
        std::optional<Content> content = readFrom(unread, in, start, progress);
        if (!content)
            in.seekg(0, std::ios_base::end);
        return content;
    }
    const std::istream::pos_type start = in.tellg();
    in.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(start);
    if (start == std::istream::pos_type(-1) || end < start)
        return std::nullopt;
    ByteBuffer bytes(std::size_t(end - start));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return readFrom(ByteBufferView(bytes), in, start, progress);
}
}    // namespace Revududu::NestedRevududuFile
