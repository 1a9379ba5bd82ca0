/*
 * Groups a mesh's faces into components connected through shared vertices, and can copy each
 * component into a mesh of its own. Labelling first joins the three vertices of each face in a
 * union-find, then walks the faces again, numbering each set when its first face turns up and
 * summing areas in world space. Splitting uses those labels, or computes them when none are
 * passed, and renumbers the vertices for each part. Faces that share a single vertex are
 * connected; vertices without a face belong to no component.
 */
#include "platform/algorithms/MeshConnectedComponents.h"

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <numeric>

namespace Revududu::MeshProcessing
{
namespace
{
// Union-find over the vertices, with path halving and union by size.
class VertexSets
{
public:
    explicit VertexSets(int n)
        : m_parent(std::size_t(n))
        , m_size(std::size_t(n), 1)
    {
        std::iota(m_parent.begin(), m_parent.end(), 0u);
    }

    // Each visited vertex is pointed at its grandparent on the way up, so later lookups are
    // shorter; the root does not change.
    std::uint32_t find(std::uint32_t v)
    {
        while (m_parent[v] != v)
        {
            m_parent[v] = m_parent[m_parent[v]];
            v = m_parent[v];
        }
        return v;
    }

    void join(std::uint32_t a, std::uint32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        // Hanging the smaller set below the larger keeps the trees shallow. Sizes are kept current
        // at roots only.
        if (m_size[a] < m_size[b])
            std::swap(a, b);
        m_parent[b] = a;
        m_size[a] += m_size[b];
    }

private:
    std::vector<std::uint32_t> m_parent;
    std::vector<std::uint32_t> m_size;
};

constexpr std::uint32_t none = ~0u;
}    // namespace

ConnectedComponents::ConnectedComponentInfo ConnectedComponents::labelConnectedComponents(const Mesh& mesh)
{
    const int faces = mesh.numberOfFaces();
    VertexSets sets(mesh.numberOfVertices());
    for (int f = 0; f < faces; ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        sets.join(face[0], face[1]);
        sets.join(face[0], face[2]);
    }

    const Eigen::Matrix4d toWorld = mesh.matrixToWorld();
    auto world = [&](std::uint32_t v) { return Eigen::Vector3d((toWorld * mesh.vertex(int(v)).homogeneous()).head<3>()); };

    ConnectedComponentInfo info;
    info.faceComponent.resize(std::size_t(faces));
    // Components are numbered by their first face: faces whose roots are 5, 2, 5 get labels 0, 1,
    // 0.
    std::vector<std::uint32_t> componentOfRoot(std::size_t(mesh.numberOfVertices()), none);
    // Summed in double and narrowed to float once at the end, so that many small faces are not
    // lost to rounding.
    std::vector<double> areas;
    for (int f = 0; f < faces; ++f)
    {
        const Mesh::Face& face = mesh.faceVertices(f);
        std::uint32_t& component = componentOfRoot[sets.find(face[0])];
        if (component == none)
        {
            component = std::uint32_t(info.components.size());
            info.components.emplace_back();
            areas.push_back(0.0);
        }
        info.faceComponent[std::size_t(f)] = component;
        const Eigen::Vector3d a = world(face[0]);
        areas[component] += 0.5 * (world(face[1]) - a).cross(world(face[2]) - a).norm();
        ++info.components[component].faces;
    }
    for (std::size_t c = 0; c < areas.size(); ++c)
        info.components[c].area = float(areas[c]);
    return info;
}

std::vector<std::unique_ptr<Mesh>> ConnectedComponents::splitConnectedComponents(
    const Mesh& mesh, const std::vector<std::uint32_t>& components, const ConnectedComponentInfo* info)
{
    ConnectedComponentInfo own;
    if (!info)
    {
        own = labelConnectedComponents(mesh);
        info = &own;
    }
    // Labels that do not match the mesh's face count give an empty result.
    if (info->faceComponent.size() != std::size_t(mesh.numberOfFaces()))
        return {};

    std::vector<std::uint32_t> wanted = components;
    if (wanted.empty())
    {
        wanted.resize(info->components.size());
        std::iota(wanted.begin(), wanted.end(), 0u);
    }
    // Order and repeats are kept: with three components, {2, 0, 2, 7} gives three meshes.
    std::erase_if(wanted, [&](std::uint32_t c) { return c >= info->components.size(); });

    std::vector<std::vector<int>> facesOf(info->components.size());
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        facesOf[info->faceComponent[std::size_t(f)]].push_back(f);

    std::vector<std::unique_ptr<Mesh>> result;
    // Shared by all parts and `none` throughout between them; resetting just the entries a part
    // used avoids clearing the whole array for every component.
    std::vector<std::uint32_t> newIndex(std::size_t(mesh.numberOfVertices()), none);
    std::vector<int> vertices;
    for (std::uint32_t c : wanted)
    {
        vertices.clear();
        for (int f : facesOf[c])
            for (std::uint32_t v : mesh.faceVertices(f))
                if (newIndex[v] == none)
                {
                    // Any value but `none` marks the vertex as collected; its real index follows
                    // once the vertices are sorted.
                    newIndex[v] = 0;
                    vertices.push_back(int(v));
                }
        // Vertices keep their order of the source.
        std::sort(vertices.begin(), vertices.end());

        auto part = std::make_unique<Mesh>(mesh.name());
        part->setMatrixToWorld(mesh.matrixToWorld());
        for (int v : vertices)
        {
            newIndex[std::size_t(v)] = std::uint32_t(part->addVertex(mesh.vertex(v)));
            if (mesh.hasVertexColors())
                part->setVertexColor(int(newIndex[std::size_t(v)]), mesh.vertexColor(v));
        }
        for (int f : facesOf[c])
        {
            const Mesh::Face& face = mesh.faceVertices(f);
            part->addFace({newIndex[face[0]], newIndex[face[1]], newIndex[face[2]]});
            if (mesh.hasFaceLabels())
                part->setFaceLabel(part->numberOfFaces() - 1, mesh.faceLabel(f), true);
        }
        for (int v : vertices)
            newIndex[std::size_t(v)] = none;
        result.push_back(std::move(part));
    }
    return result;
}
}    // namespace Revududu::MeshProcessing
