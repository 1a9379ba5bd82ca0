#include "platform/algo/StlFormat.h"

#include "platform/core/ByteReader.h"
#include "platform/core/ByteWriter.h"
#include "platform/core/KeyedHash.h"
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

namespace Revududu::StlFormat
{
namespace
{
constexpr std::size_t headerBytes = 80;
constexpr std::size_t triangleBytes = 50;
constexpr const char* neitherBinaryNorAscii =
    "neither binary STL (its size does not match its triangle count) nor ASCII STL";

/// Whether bytes of that size announcing that many triangles are binary STL.
bool isBinarySize(std::uint64_t size, std::uint32_t triangles)
{
    return size >= headerBytes + 4 && (size - headerBytes - 4) % triangleBytes == 0 &&
           (size - headerBytes - 4) / triangleBytes == triangles;
}

/// The triangle count a binary header announces; the bytes hold at least the header.
std::uint32_t announcedTriangles(ByteBufferView bytes)
{
    ByteReader in(bytes);
    in.take(headerBytes);
    return in.read<std::uint32_t>();
}

using Corner = Eigen::Vector3f;

/// Gives every distinct position one vertex index, in order of first appearance, at a cost per
/// corner that no choice of positions raises (KeyedHash).
class Welder
{
public:
    explicit Welder(Mesh& mesh)
        : m_mesh(mesh)
    {
    }

    std::uint32_t indexOf(const Corner& p)
    {
        Key key{};
        for (int i = 0; i < 3; ++i)
        {
            // -0 and +0 are the same position.
            const float value = p[i] == 0.f ? 0.f : p[i];
            std::memcpy(&key[std::size_t(i)], &value, sizeof(float));
        }
        auto [it, inserted] = m_indices.try_emplace(key, 0u);
        if (inserted)
            it->second = std::uint32_t(m_mesh.addVertex(p.cast<double>()));
        return it->second;
    }

private:
    using Key = std::array<std::uint32_t, 3>;

    Mesh& m_mesh;
    KeyedMap<Key, std::uint32_t> m_indices;
};

/// Adds the triangle; false, with the reason, when a corner is not a finite position: such a
/// corner would make every computation on the mesh (bounds, normals, transforms) meaningless.
bool addTriangle(Mesh& mesh, Welder& welder, const std::array<Corner, 3>& corners, std::string_view form,
                 std::string& error)
{
    for (const Corner& c : corners)
        if (!c.allFinite())
        {
            error = fmt::format("{}: facet {} has a corner that is not a finite number", form, mesh.numberOfFaces());
            return false;
        }
    mesh.addFace({welder.indexOf(corners[0]), welder.indexOf(corners[1]), welder.indexOf(corners[2])});
    return true;
}

std::unique_ptr<Mesh> readBinary(ByteBufferView bytes, std::size_t triangles, std::string& error)
{
    ByteReader in(bytes);
    in.take(headerBytes + 4);
    auto mesh = std::make_unique<Mesh>();
    mesh->beginUpdate();
    Welder welder(*mesh);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        std::array<float, 12> values;
        in.readArray(values.data(), values.size());
        in.read<std::uint16_t>();
        if (!addTriangle(*mesh, welder,
                         {Corner(values[3], values[4], values[5]), Corner(values[6], values[7], values[8]),
                          Corner(values[9], values[10], values[11])},
                         "binary STL", error))
            return nullptr;
    }
    mesh->endUpdate();
    return mesh;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// Splits ASCII STL into words.
class Words
{
public:
    explicit Words(std::string_view text)
        : m_text(text)
    {
    }
    std::string_view next()
    {
        while (m_position < m_text.size() && isSpace(m_text[m_position]))
            ++m_position;
        const std::size_t start = m_position;
        while (m_position < m_text.size() && !isSpace(m_text[m_position]))
            ++m_position;
        return m_text.substr(start, m_position - start);
    }
    /// The rest of the current line (the name after "solid").
    void skipLine()
    {
        while (m_position < m_text.size() && m_text[m_position] != '\n')
            ++m_position;
    }
private:
    std::string_view m_text;
    std::size_t m_position = 0;
};

/// How a word of ASCII STL reads as a number of single precision.
enum class Number
{
    Read,
    NotANumber,
    /// A number whose magnitude no float reaches.
    TooLarge,
};

Number readNumber(std::string_view word, float& out)
{
    const char* first = word.data();
    const char* const last = word.data() + word.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, ec] = std::from_chars(first, last, out);
    if (ec == std::errc() && end == last)
        return Number::Read;
    if (ec != std::errc::result_out_of_range || end != last)
        return Number::NotANumber;
    // Below float's smallest magnitude a number reads as the nearest float (zero at least);
    // only one above its largest has none.
    long double wide = 0;
    if (const auto read = std::from_chars(first, last, wide);
        read.ec == std::errc() && std::fabs(wide) <= std::numeric_limits<float>::max())
    {
        out = static_cast<float>(wide);
        return Number::Read;
    }
    return Number::TooLarge;
}

std::unique_ptr<Mesh> readAscii(std::string_view text, std::string& error)
{
    Words words(text);
    if (words.next() != "solid")
    {
        error = neitherBinaryNorAscii;
        return nullptr;
    }
    words.skipLine();
    auto mesh = std::make_unique<Mesh>();
    mesh->beginUpdate();
    Welder welder(*mesh);
    auto expect = [&](std::string_view word) {
        if (words.next() == word)
            return true;
        error = fmt::format("ASCII STL: \"{}\" expected in facet {}", word, mesh->numberOfFaces());
        return false;
    };
    // Normals are not used: one beyond float's range is passed over, but not a word that is
    // no number.
    const auto number = [&](float& out, bool isNormal) {
        const std::string_view found = words.next();
        const Number read = readNumber(found, out);
        if (read == Number::Read || (isNormal && read == Number::TooLarge))
            return true;
        const std::string where =
            fmt::format("{} of facet {}", isNormal ? "the normal" : "a corner", mesh->numberOfFaces());
        if (found.empty())
            error = fmt::format("ASCII STL ends inside facet {}", mesh->numberOfFaces());
        else if (read == Number::TooLarge)
            error = fmt::format("ASCII STL: {} has the coordinate \"{}\", beyond the range of single precision",
                                where, found);
        else
            error = fmt::format("ASCII STL: {} has \"{}\" where a number should be", where, found);
        return false;
    };
    for (;;)
    {
        const std::string_view word = words.next();
        if (word == "endsolid")
        {
            // Files that hold several parts put one solid after another, all of them meant.
            words.skipLine();
            const std::string_view following = words.next();
            if (following.empty())
                break;
            if (following != "solid")
            {
                error = fmt::format("ASCII STL: \"solid\" or the end of the file expected after \"endsolid\", "
                                    "\"{}\" found",
                                    following);
                return nullptr;
            }
            words.skipLine();
            continue;
        }
        if (word != "facet")
        {
            error = word.empty() ? "ASCII STL ends without \"endsolid\""
                                 : fmt::format("ASCII STL: \"facet\" or \"endsolid\" expected, \"{}\" found", word);
            return nullptr;
        }
        float normal[3];
        if (!expect("normal"))
            return nullptr;
        if (!number(normal[0], true) || !number(normal[1], true) || !number(normal[2], true))
            return nullptr;
        if (!expect("outer") || !expect("loop"))
            return nullptr;
        std::array<Corner, 3> corners;
        for (Corner& c : corners)
        {
            if (!expect("vertex"))
            {
                error = fmt::format("ASCII STL: facet {} does not have three vertices", mesh->numberOfFaces());
                return nullptr;
            }
            if (!number(c[0], false) || !number(c[1], false) || !number(c[2], false))
                return nullptr;
        }
        if (!expect("endloop") || !expect("endfacet"))
            return nullptr;
        if (!addTriangle(*mesh, welder, corners, "ASCII STL", error))
            return nullptr;
    }
    mesh->endUpdate();
    return mesh;
}
}    // namespace

std::string writeBinary(const std::vector<const Mesh*>& meshes, std::ostream& stream)
{
    std::uint64_t triangles = 0;
    for (const Mesh* mesh : meshes)
        triangles += std::uint64_t(mesh->numberOfFaces());
    if (triangles > std::numeric_limits<std::uint32_t>::max())
        return fmt::format("binary STL holds at most {} triangles, and the meshes have {}",
                           std::numeric_limits<std::uint32_t>::max(), triangles);
    ByteWriter out(stream);
    // A binary header must not start with "solid", or readers take the file for ASCII.
    std::array<char, headerBytes> header{};
    const std::string_view title = "Binary STL, world coordinates (mm)";
    std::memcpy(header.data(), title.data(), title.size());
    out.writeBytes(header.data(), header.size());
    out.write(std::uint32_t(triangles));
    for (const Mesh* mesh : meshes)
    {
        const Eigen::Affine3d toWorld(mesh->matrixToWorld());
        for (int f = 0; f < mesh->numberOfFaces(); ++f)
        {
            const Mesh::Face& face = mesh->faceVertices(f);
            std::array<Eigen::Vector3d, 3> p;
            for (int k = 0; k < 3; ++k)
                p[std::size_t(k)] = toWorld * mesh->vertex(int(face[std::size_t(k)]));
            Eigen::Vector3d normal = (p[1] - p[0]).cross(p[2] - p[0]);
            normal = normal.norm() > 0 ? Eigen::Vector3d(normal.normalized()) : Eigen::Vector3d::Zero();
            const Eigen::Vector3f n = normal.cast<float>();
            out.writeArray(n.data(), 3);
            for (const Eigen::Vector3d& corner : p)
            {
                const Eigen::Vector3f c = corner.cast<float>();
                out.writeArray(c.data(), 3);
            }
            out.write<std::uint16_t>(0);
        }
    }
    out.finish();
    return "";
}

std::unique_ptr<Mesh> read(ByteBufferView bytes, std::string& error)
{
    if (bytes.size() >= headerBytes + 4)
        if (const std::uint32_t triangles = announcedTriangles(bytes); isBinarySize(bytes.size(), triangles))
            return readBinary(bytes, triangles, error);
    return readAscii(bytes.asText(), error);
}

bool mayBeStl(ByteBufferView head, std::uint64_t size, std::string& error)
{
    if (head.size() >= headerBytes + 4 && isBinarySize(size, announcedTriangles(head)))
        return true;
    // ASCII STL starts with the word "solid"; a word the head cuts off may still be it.
    const std::string_view text = head.asText();
    std::size_t start = 0;
    while (start < text.size() && isSpace(text[start]))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !isSpace(text[end]))
        ++end;
    const std::string_view word = text.substr(start, end - start);
    const bool cut = end == text.size() && text.size() < size;
    if (word == "solid" || (cut && std::string_view("solid").substr(0, word.size()) == word))
        return true;
    error = neitherBinaryNorAscii;
    return false;
}
}    // namespace Revududu::StlFormat
