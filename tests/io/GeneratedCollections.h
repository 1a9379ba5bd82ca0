#pragma once

// Collections drawn from a generator, for round trips through an archive: structure identifiers
// and mesh keys of every kind of character a file system takes in a name, metadata of drawn texts,
// and counts of structures that put the end-record signature into the archive's end record. The
// draws come from a seeded random generator (tests) or from the bytes of a fuzz input, so that one
// generator serves both. Free of GoogleTest, for the fuzz harness.
#include "io/ArchivePathComponent.h"
#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/Properties.h"
#include "platform/data/Mesh.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Revududu::Testing
{
/// Where a generator's choices come from.
class Choices
{
public:
    virtual ~Choices() = default;
    /// A number from 0 to `count` - 1 (`count` > 0).
    virtual std::size_t below(std::size_t count) = 0;
};

/// Choices from a random generator of that seed: the same seed, the same collections.
class SeededChoices final : public Choices
{
public:
    explicit SeededChoices(std::uint64_t seed)
        : m_random(seed)
    {
    }
    std::size_t below(std::size_t count) override
    {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random);
    }

private:
    std::mt19937_64 m_random;
};

/// Choices read from bytes (a fuzz input), as few as each choice needs; 0 once they are used up,
/// so that every input draws a collection, and a short one a small one.
class ByteChoices final : public Choices
{
public:
    ByteChoices(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    std::size_t below(std::size_t count) override
    {
        std::uint64_t value = 0;
        for (std::uint64_t range = 1; range < count && m_next < m_size; range <<= 8)
            value = value << 8 | m_data[m_next++];
        return std::size_t(value % count);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_next = 0;
};

/// The UTF-8 of a code point.
inline std::string utf8(char32_t point)
{
    if (point < 0x80)
        return std::string(1, char(point));
    if (point < 0x800)
        return {char(0xc0 | point >> 6), char(0x80 | (point & 0x3f))};
    if (point < 0x10000)
        return {char(0xe0 | point >> 12), char(0x80 | ((point >> 6) & 0x3f)), char(0x80 | (point & 0x3f))};
    return {char(0xf0 | point >> 18), char(0x80 | ((point >> 12) & 0x3f)), char(0x80 | ((point >> 6) & 0x3f)),
            char(0x80 | (point & 0x3f))};
}

/// One character of a kind a name on a file system may hold: ASCII letters, digits, punctuation
/// and space (those Windows refuses among them), every C0 control character (ESC, BEL, tab, line
/// feed...), DEL, C1 controls, letters of two, three and four bytes in UTF-8 (é, 名, 𝄞), combining
/// marks, invisible characters (zero-width space, byte order mark, a right-to-left override).
/// Never "/", "\" or NUL, which no name of an archive's file holds.
inline char32_t drawCodePoint(Choices& choices)
{
    // A code point of each kind, from its first to its last.
    struct Kind
    {
        char32_t first;
        char32_t last;
    };
    static constexpr std::array<Kind, 13> kinds = {{{U'a', U'z'},
                                                    {U'A', U'Z'},
                                                    {U'0', U'9'},
                                                    {U' ', U'.'},
                                                    {U':', U'@'},
                                                    {U'[', U'`'},
                                                    {U'{', U'~'},
                                                    {0x01, 0x1f},
                                                    {0x7f, 0x9f},
                                                    {0xc0, 0x24f},
                                                    {0x4e00, 0x4fff},
                                                    {0x1d100, 0x1d1ff},
                                                    {0x300, 0x36f}}};
    static constexpr std::array<char32_t, 4> invisible = {0x200b, 0xfeff, 0x202e, 0x00a0};
    char32_t point = 0;
    if (const std::size_t kind = choices.below(kinds.size() + 1); kind == kinds.size())
        point = invisible[choices.below(invisible.size())];
    else
        point = kinds[kind].first + char32_t(choices.below(kinds[kind].last - kinds[kind].first + 1));
    return point == U'/' || point == U'\\' ? U'_' : point;
}

/// drawCodePoint()'s character as UTF-8.
inline std::string drawCharacter(Choices& choices)
{
    return utf8(drawCodePoint(choices));
}

/// A name of `bytes` bytes drawn character by character (the last ones ASCII where a wider one
/// would not fit) that an export takes as a folder or file name of the archive, also with
/// `extension` after it.
inline std::string drawName(Choices& choices, std::size_t bytes, std::string_view extension = {})
{
    for (;;)
    {
        std::string name;
        while (name.size() < bytes)
        {
            std::string character = drawCharacter(choices);
            name += name.size() + character.size() <= bytes ? character : std::string(1, char('a' + choices.below(26)));
        }
        if (isArchivePathComponent(name) && isArchivePathComponent(name + std::string(extension)) &&
            name != "metadata.json")
            return name;
    }
}

/// The place where a generated collection's metadata is made, for the collection, each structure
/// and each mesh's entry alike: a few parameters of texts drawn as names are, control characters
/// and quotes among them, which JSON escapes.
inline void drawMetadata(Properties& attributes, Choices& choices)
{
    const std::size_t count = choices.below(4);
    for (std::size_t i = 0; i < count; ++i)
        attributes.setParam(fmt::format("generated{}", i), drawName(choices, 1 + choices.below(24)));
}

/// A small closed mesh around `centre`, of that name.
inline std::unique_ptr<Mesh> generatedMesh(const std::string& name, double centre)
{
    auto mesh = std::make_unique<Mesh>(name);
    for (const Eigen::Vector3d& corner : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, 0, 0),
                                          Eigen::Vector3d(0, 10, 0), Eigen::Vector3d(0, 0, 10)})
        mesh->addVertex(corner + Eigen::Vector3d::Constant(centre));
    for (const Mesh::Face& face : {Mesh::Face{0, 2, 1}, Mesh::Face{0, 1, 3}, Mesh::Face{0, 3, 2}, Mesh::Face{1, 2, 3}})
        mesh->addFace(face);
    return mesh;
}

/// A collection of a few structures (up to six) of drawn identifiers, each with a few meshes of
/// drawn keys, and drawn metadata. A name drawn twice is drawn once: choices that run out (a short
/// fuzz input) draw the same names again.
inline std::unique_ptr<GenericASC> generateCollection(Choices& choices)
{
    auto collection = std::make_unique<GenericASC>();
    collection->setName(drawName(choices, 1 + choices.below(16)));
    drawMetadata(collection->attributes(), choices);
    std::set<std::string> identifiers;
    for (std::size_t structures = choices.below(7); structures > 0; --structures)
    {
        const std::string identifier = drawName(choices, 1 + choices.below(32));
        if (!identifiers.insert(identifier).second)
            continue;
        auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
        drawMetadata(structure->attributes(), choices);
        for (std::size_t meshes = choices.below(4); meshes > 0; --meshes)
        {
            const std::string key = drawName(choices, 1 + choices.below(32), ".stl");
            if (structure->meshes().has(key))
                continue;
            structure->meshes().set(key, generatedMesh(drawName(choices, 1 + choices.below(8)), double(meshes)));
            structure->meshes()[key].modify([&choices](Properties& attributes) { drawMetadata(attributes, choices); });
        }
        collection->addAnatomicalStructure(std::move(structure));
    }
    return collection;
}

/// The bytes of the central directory of an archive of these entries as the host's writer writes
/// it: a record of 46 bytes and the entry's name for each, as no entry lies past 4 GiB, which would
/// add a Zip64 field.
inline std::uint64_t directoryBytes(const std::vector<std::string>& entryNames)
{
    constexpr std::uint64_t recordBytes = 46;
    std::uint64_t bytes = 0;
    for (const std::string& name : entryNames)
        bytes += recordBytes + name.size();
    return bytes;
}

/// The entries an export of structures of these identifiers, without meshes, writes: the root
/// metadata, then each structure's.
inline std::vector<std::string> exportedEntryNames(const std::vector<std::string>& identifiers)
{
    std::vector<std::string> names = {"metadata.json"};
    for (const std::string& identifier : identifiers)
        names.push_back(identifier + "/metadata.json");
    return names;
}

/// Identifiers of 19,279 structures whose archive's end record spells the end-record signature
/// "PK\5\6" in its own numbers, as no writer can help: exported without meshes, they make 19,280
/// entries (0x4B50, "PK"), and they are drawn as long as makes the central directory's size end
/// in 0x0605 ("\5\6"). The choices are to go on (a seeded generator): a name drawn twice is drawn
/// again.
inline std::vector<std::string> drawIdentifiersSpellingTheEndSignature(Choices& choices)
{
    constexpr std::size_t structures = 0x4b50 - 1;
    constexpr std::uint64_t sizeEnding = 0x0605;
    constexpr std::size_t shortest = 4;
    // Identifiers of the shortest length, and one byte more for as many as the size lacks.
    const std::uint64_t lacking =
        (sizeEnding + 0x10000 -
         directoryBytes(exportedEntryNames(std::vector<std::string>(structures, std::string(shortest, 'x')))) %
             0x10000) %
        0x10000;
    std::vector<std::string> identifiers;
    std::set<std::string> drawn;
    for (std::size_t i = 0; i < structures; ++i)
    {
        const std::size_t length = shortest + lacking / structures + (i < lacking % structures ? 1 : 0);
        std::string identifier = drawName(choices, length);
        while (!drawn.insert(identifier).second)
            identifier = drawName(choices, length);
        identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}
}    // namespace Revududu::Testing
