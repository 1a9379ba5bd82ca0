#include "io/NestedRevududuFile.h"

#include "platform/algo/RevududuFile.h"
#include "platform/core/ByteBuffer.h"
#include "platform/data/DataList.h"

#include <istream>
#include <ostream>

namespace Revududu::NestedRevududuFile
{
bool write(const DataList& data, Properties fileProperties, std::ostream& out)
{
    ByteBuffer bytes;
    RevududuFile file(bytes);
    file.setFileProperties(std::move(fileProperties));
    file.setCompressionOptions(65, 0, 0, 0);
    if (!file.save(data))
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

std::optional<Content> read(std::istream& in)
{
    const std::istream::pos_type start = in.tellg();
    in.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(start);
    if (start == std::istream::pos_type(-1) || end < start)
        return std::nullopt;
    ByteBuffer bytes(std::size_t(end - start));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    RevududuFile file(bytes);
    std::optional<OwningDataList> data = file.load(-1);
    if (!data)
        return std::nullopt;
    in.clear();
    in.seekg(start + std::istream::off_type(file.getReadPosition()));
    const Properties* properties = file.fileProperties();
    return Content{std::move(*data), properties ? std::make_unique<Properties>(*properties) : nullptr};
}
}    // namespace Revududu::NestedRevududuFile
