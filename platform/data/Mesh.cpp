#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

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
}

Mesh::~Mesh() = default;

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

void Mesh::setVertex(int i, const Eigen::Vector3d& p)
{
    m_vertices[std::size_t(i)] = p.cast<float>();
    changed();
}

int Mesh::addVertex(const Eigen::Vector3d& p)
{
    m_vertices.push_back(p.cast<float>());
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
    m_faces.push_back(face);
    if (hasFaceLabels())
        m_faceLabels.push_back(0);
    if (hasHalfedgeColors())
        m_halfedgeColors.insert(m_halfedgeColors.end(), 3, white);
    changed();
    return true;
}

void Mesh::setFaceLabel(int f, std::uint32_t label, bool silent)
{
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
    if (corner < 0)
        return;
    if (m_halfedgeColors.empty())
        m_halfedgeColors.assign(3 * m_faces.size(), white);
    m_halfedgeColors[std::size_t(corner)] = rgba;
    changed();
}

bool Mesh::setHalfedgeColors(std::vector<Eigen::Vector4f> colors)
{
    if (!colors.empty() && colors.size() != 3 * m_faces.size())
        return false;
    m_halfedgeColors = std::move(colors);
    changed();
    return true;
}
}    // namespace Revududu
