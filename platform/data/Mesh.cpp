/*
 * Edits and queries triangle geometry together with optional labels, colours and normals. An empty
 * label or colour array means the attribute is unset; a filled one must keep one entry per face or
 * vertex, or three per face for half-edges, so adding elements extends it too. Normals may still
 * be owed, as recorded in m_pendingNormals, and whatever adds or replaces geometry settles or
 * cancels that request before touching the arrays. Edits end in changed(), except for labels set
 * silently.
 */
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>
#include <tuple>

namespace Revududu
{
namespace
{
const Eigen::Vector4f white(1.f, 1.f, 1.f, 1.f);
// A vertex without a colour of its own: transparent black, so callers can tell it from a colour.
const Eigen::Vector4f noColor = Eigen::Vector4f::Zero();

}

Mesh::Mesh(std::string name)
    : Data(std::move(name))
{
}

Mesh::Mesh(const Mesh& other)
    : Data(other)
    , m_vertices(other.m_vertices)
    , m_faces(other.m_faces)
    , m_faceLabels(other.m_faceLabels)
    , m_vertexColors(other.m_vertexColors)
    , m_halfedgeColors(other.m_halfedgeColors)
{
    // Another thread may be working out the other mesh's normals as it is read.
    const std::lock_guard<std::mutex> lock(other.m_normalsMutex);
    // Copied in the body, not the initializer list, because the lock must be held: normals, owed
    // positions and pending request have to match. The mutex gives the ordering, so relaxed access
    // to the atomic is enough. A copy taken while normals are owed works them out for itself.
    m_faceNormals = other.m_faceNormals;
    m_vertexNormals = other.m_vertexNormals;
    m_owedNormalsPositions = other.m_owedNormalsPositions;
    m_pendingNormals.store(other.m_pendingNormals.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

Mesh::~Mesh()
{
    announceDeletion();
}

Geometry::AlignedBox Mesh::boundsLocal() const
{
    Geometry::AlignedBox box;
    for (const Eigen::Vector3f& v : m_vertices)
        box.addPoint(v.cast<double>());
    return box;
}

Geometry::AlignedBox Mesh::bounds() const
{
    const Eigen::Affine3d toWorld(matrixToWorld());
    Geometry::AlignedBox box;
    for (const Eigen::Vector3f& v : m_vertices)
        box.addPoint(toWorld * v.cast<double>());
    return box;
}

int Mesh::addVertex(const Eigen::Vector3d& p)
{
    // Owed face normals stay valid when a vertex is added, so they are worked out now from the old
    // positions. Only the vertex normals are dropped, as their count would no longer fit.
    settleNormals();
    m_vertices.push_back(p.cast<float>());
    m_vertexNormals.clear();
    if (hasVertexColors())
        m_vertexColors.push_back(noColor);
    changed();
    return numberOfVertices() - 1;
}

bool Mesh::addFace(const Face& face)
{
    for (std::uint32_t index : face)
        if (index >= m_vertices.size())
            return false;
    // Both kinds of normals are discarded below, so an owed request is cancelled rather than
    // worked out.
    m_pendingNormals.store(noPendingNormals, std::memory_order_release);
    m_owedNormalsPositions.clear();
    m_faces.push_back(face);
    m_faceNormals.clear();
    m_vertexNormals.clear();
    if (hasFaceLabels())
        m_faceLabels.push_back(0);
    // Three white corners keep the array at three entries per face, which the index 3 * face + k
    // relies on.
    if (hasHalfedgeColors())
        m_halfedgeColors.insert(m_halfedgeColors.end(), 3, white);
    changed();
    return true;
}

bool Mesh::setGeometry(std::vector<Eigen::Vector3f> vertices, std::vector<Face> faces)
{
    std::uint32_t largest = 0;
    for (const Face& face : faces)
        largest = std::max({largest, face[0], face[1], face[2]});
    // The largest index decides for all faces: with 4 vertices, 3 passes and 4 is refused. Without
    // faces largest stays 0, so the empty check lets an empty vertex list through.
    if (!faces.empty() && largest >= vertices.size())
        return false;
    m_pendingNormals.store(noPendingNormals, std::memory_order_release);
    m_owedNormalsPositions.clear();
    m_faceNormals.clear();
    m_vertexNormals.clear();
    m_faceLabels.clear();
    m_vertexColors.clear();
    m_halfedgeColors.clear();
    m_vertices = std::move(vertices);
    m_faces = std::move(faces);
    changed();
    return true;
}

bool Mesh::isWatertight(bool byPosition) const
{
    if (m_faces.empty())
        return false;

    // The vertex that stands for each vertex: itself, or the first vertex at its position.
    std::vector<std::uint32_t> representative(m_vertices.size());
    std::iota(representative.begin(), representative.end(), 0u);
    if (byPosition)
    {
        std::vector<std::uint32_t> order = representative;
        // The index breaks ties, so vertices at one position sort next to each other with the
        // lowest index first.
        auto lexicographic = [this](std::uint32_t a, std::uint32_t b) {
            const Eigen::Vector3f& p = m_vertices[a];
            const Eigen::Vector3f& q = m_vertices[b];
            return std::tie(p.x(), p.y(), p.z(), a) < std::tie(q.x(), q.y(), q.z(), b);
        };
        std::sort(order.begin(), order.end(), lexicographic);
        // The representative is handed along each run: if vertices 2, 5 and 8 coincide, 5 takes 2
        // from its predecessor and 8 then takes 2 from 5.
        for (std::size_t i = 1; i < order.size(); ++i)
            if (m_vertices[order[i]] == m_vertices[order[i - 1]])
                representative[order[i]] = representative[order[i - 1]];
    }

    // Each face contributes its three directed edges. Closed and consistently oriented means
    // that no directed edge occurs twice and the reverse of each one occurs.
    std::vector<std::uint64_t> edges;
    edges.reserve(3 * m_faces.size());
    for (const Face& face : m_faces)
    {
        const std::array<std::uint32_t, 3> v{representative[face[0]], representative[face[1]],
                                             representative[face[2]]};
        // A face with two corners on the same representative has collapsed to a line or point, and
        // one such face makes the whole mesh fail.
        if (v[0] == v[1] || v[1] == v[2] || v[2] == v[0])
            return false;
        // Start vertex in the high half, end vertex in the low half: face (4, 7, 9) gives 4 to 7,
        // 7 to 9 and 9 to 4.
        for (int k = 0; k < 3; ++k)
            edges.push_back(std::uint64_t(v[std::size_t(k)]) << 32 | v[std::size_t((k + 1) % 3)]);
    }
    std::sort(edges.begin(), edges.end());
    // The same directed edge twice means that more than two faces meet there or that two
    // neighbours are oriented against each other.
    if (std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        return false;
    return std::all_of(edges.begin(), edges.end(), [&edges](std::uint64_t edge) {
        // Swaps the halves, so 4 to 7 becomes 7 to 4; the sorted list allows a binary search for
        // it.
        const std::uint64_t reverse = edge << 32 | edge >> 32;
        return std::binary_search(edges.begin(), edges.end(), reverse);
    });
}

void Mesh::setFaceLabel(int f, std::uint32_t label, bool silent)
{
    // The first label creates the array, with 0 for the other faces.
    if (m_faceLabels.empty())
        m_faceLabels.assign(m_faces.size(), 0);
    m_faceLabels[std::size_t(f)] = label;
    if (!silent)
        changed();
}

Eigen::Vector4f Mesh::vertexColor(int i) const
{
    return hasVertexColors() ? m_vertexColors[std::size_t(i)] : noColor;
}

void Mesh::setVertexColor(int i, const Eigen::Vector4f& rgba)
{
    if (m_vertexColors.empty())
        m_vertexColors.assign(m_vertices.size(), noColor);
    m_vertexColors[std::size_t(i)] = rgba;
    changed();
}

// The index into m_halfedgeColors: in face 4 with vertices (7, 2, 9), vertex 9 is corner 3 * 4 + 2
// = 14. A vertex that is not in the face gives -1.
int Mesh::cornerOf(int vertexIndex, int face) const
{
    const Face& f = m_faces[std::size_t(face)];
    for (int k = 0; k < 3; ++k)
        if (f[std::size_t(k)] == std::uint32_t(vertexIndex))
            return 3 * face + k;
    return -1;
}

Eigen::Vector4f Mesh::halfedgeColor(int vertexIndex, int face) const
{
    int corner = cornerOf(vertexIndex, face);
    return hasHalfedgeColors() && corner >= 0 ? m_halfedgeColors[std::size_t(corner)] : white;
}

void Mesh::setHalfedgeColor(int vertexIndex, int face, const Eigen::Vector4f& rgba)
{
    int corner = cornerOf(vertexIndex, face);
    // A vertex outside the face changes nothing and announces nothing.
    if (corner < 0)
        return;
    if (m_halfedgeColors.empty())
        m_halfedgeColors.assign(3 * m_faces.size(), white);
    m_halfedgeColors[std::size_t(corner)] = rgba;
    changed();
}

bool Mesh::setHalfedgeColors(std::vector<Eigen::Vector4f> colors)
{
    // An empty list is accepted and removes the colours, after which every corner reads as white.
    if (!colors.empty() && colors.size() != 3 * m_faces.size())
        return false;
    m_halfedgeColors = std::move(colors);
    changed();
    return true;
}
}    // namespace Revududu
