#pragma once

// Container files as another writer, or damage, lays them out, built byte by byte: what the
// host's own writer never writes.
#include "platform/algo/RevududuFile.h"
#include "platform/core/ByteBuffer.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesBinary.h"
#include "tests/platform/algo/SampleData.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Revududu::Testing
{
/// A property tree as the container file stores it, with its parameters (texts) in the order
/// given, as another writer may store them where this host lists them by name, and then the
/// groups.
inline ByteBuffer treeInOrder(const std::vector<std::pair<std::string, std::string>>& parameters,
                       const std::vector<Properties>& groups = {})
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    out.writeString("");
    out.write<std::uint32_t>(0);
    out.write(std::uint32_t(parameters.size()));
    for (const auto& [name, text] : parameters)
    {
        out.writeString(name);
        out.write(std::uint8_t(Properties::Value::Shape::Text));
        out.writeString(text);
        out.writeBool(false);
        out.write<std::uint32_t>(0);
        out.write<std::uint32_t>(0);
    }
    out.write(std::uint32_t(groups.size()));
    for (const Properties& group : groups)
        PropertiesBinary::write(out, group);
    return bytes;
}

/// One block as the host lays it out, of a type that no plug-in reads, with its custom
/// properties as stored.
inline ByteBuffer unknownBlock(std::uint32_t type, const std::string& name, const std::string& payload,
                        const ByteBuffer& custom)
{
    ByteBuffer bytes;
    ByteWriter out(bytes);
    out.write(type);
    const std::uint64_t block = out.beginLength();
    out.writeString(name);
    const std::uint64_t body = out.beginLength();
    out.writeBytes(payload.data(), payload.size());
    out.endLength(body);
    const std::uint64_t properties = out.beginLength();
    out.writeBytes(custom.data(), custom.size());
    out.endLength(properties);
    out.endLength(block);
    return bytes;
}

inline void addToLength(ByteBuffer& file, std::size_t position, std::uint64_t added)
{
    std::uint64_t length = 0;
    std::memcpy(&length, file.data() + position, sizeof length);
    length += added;
    std::memcpy(file.data() + position, &length, sizeof length);
}

/// The file (without file properties) with the block first.
inline ByteBuffer withBlockFirst(ByteBuffer file, const ByteBuffer& block)
{
    file.insert(file.begin() + std::ptrdiff_t(blockPosition(file, 0)), block.begin(), block.end());
    return file;
}

/// The file (without file properties) with these file properties, as stored.
inline ByteBuffer withFileProperties(ByteBuffer file, const ByteBuffer& properties)
{
    ByteBuffer section;
    ByteWriter out(section);
    const std::uint64_t start = out.beginLength();
    out.writeBytes(properties.data(), properties.size());
    out.endLength(start);
    file[12] = 1;
    file.insert(file.begin() + 13, section.begin(), section.end());
    return file;
}

/// Where the length of the payload of the first block of a file (without file properties)
/// lies; the payload follows it.
inline std::size_t firstPayloadLengthPosition(const ByteBuffer& file)
{
    const std::size_t start = blockPosition(file, 0);
    std::uint32_t nameLength = 0;
    std::memcpy(&nameLength, file.data() + start + 12, sizeof nameLength);
    return start + 16 + nameLength;
}

/// The file (without file properties) whose first block holds a nested file, as a collection's
/// does, with the block last in the nested file.
inline ByteBuffer withBlockInFirstNestedFile(ByteBuffer file, const ByteBuffer& block)
{
    const std::size_t start = blockPosition(file, 0);
    const std::size_t payloadLength = firstPayloadLengthPosition(file);
    std::uint64_t payload = 0;
    std::memcpy(&payload, file.data() + payloadLength, sizeof payload);
    // The nested file ends the payload with its end marker.
    const std::size_t endMarker = payloadLength + 8 + payload - 12;
    file.insert(file.begin() + std::ptrdiff_t(endMarker), block.begin(), block.end());
    addToLength(file, start + 4, block.size());
    addToLength(file, payloadLength, block.size());
    return file;
}

/// The file (without file properties) whose first block holds a nested file with file
/// properties, as a collection's does, with the length of those properties one byte short:
/// the block's framing holds, the nested file is corrupt. `damageAt` is where its reader
/// finds the damage, in the nested file.
inline ByteBuffer withFirstNestedFilePropertiesCut(ByteBuffer file, std::uint64_t& damageAt)
{
    // The nested file's magic, version and flag come before the length of its properties.
    const std::size_t length = firstPayloadLengthPosition(file) + 8 + 13;
    addToLength(file, length, std::uint64_t(-1));
    std::uint64_t cut = 0;
    std::memcpy(&cut, file.data() + length, sizeof cut);
    damageAt = 13 + 8 + cut;
    return file;
}

/// A container file holding these file properties (none when empty) and blocks, in order.
inline ByteBuffer fileOf(const Properties& properties, const std::vector<ByteBuffer>& blocks)
{
    ByteBuffer file;
    RevududuFile written(file);
    if (!properties.empty())
        written.setFileProperties(properties);
    EXPECT_TRUE(written.save(DataList{}));
    // Each goes before the end marker, after those before it.
    for (const ByteBuffer& block : blocks)
        file.insert(file.end() - 12, block.begin(), block.end());
    return file;
}

/// The properties of a collection block's nested file, as the plug-in lays them out: the
/// structure count and `count` structure groups, each with its identifier ("S" and its
/// position) and what `fill` puts in it.
inline Properties collectionRoot(int count, const std::function<void(Properties& structure)>& fill)
{
    Properties root;
    root.setParam("Version", 0);
    root.setParam("NAnatomicalStructures", count);
    for (int i = 0; i < count; ++i)
    {
        Properties& structure = *root.addSubProperties(fmt::format("as_{}", i));
        structure.setParam("Identifier", fmt::format("S{}", i));
        structure.addSubProperties("parameters")->setParam("identifier", fmt::format("S{}", i));
        fill(structure);
    }
    return root;
}

/// A collection block (block type 624004) named "many": a nested file of these properties and
/// blocks.
inline ByteBuffer collectionBlock(const Properties& root, const std::vector<ByteBuffer>& elements = {})
{
    const ByteBuffer nested = fileOf(root, elements);
    return unknownBlock(624004, "many", std::string(nested.begin(), nested.end()), treeInOrder({}));
}

/// A container file of one collection block of `count` structures (collectionRoot()).
inline ByteBuffer collectionOfStructures(int count, const std::function<void(Properties& structure)>& fill)
{
    return fileOf(Properties(), {collectionBlock(collectionRoot(count, fill))});
}

/// A collection set block (block type 628004) named "set", as the plug-in lays it out: a nested
/// file whose properties announce `announced` collections, with what `fill` puts among them, and
/// the collection blocks.
inline ByteBuffer collectionSetBlock(int announced, const std::vector<ByteBuffer>& collections,
                                     const std::function<void(Properties& root)>& fill = [](Properties&) {})
{
    Properties root;
    root.setParam("Version", 0);
    root.setParam("NAnatomicalStructureCollections", announced);
    fill(root);
    const ByteBuffer nested = fileOf(root, collections);
    return unknownBlock(628004, "set", std::string(nested.begin(), nested.end()), treeInOrder({}));
}
}    // namespace Revududu::Testing
