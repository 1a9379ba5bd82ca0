/*
 * Bakes each mesh's matrix into its vertices and appends its faces with shifted indices. compute()
 * fills a local mesh and moves it into the member when complete; takeOutput() hands that member
 * over, so taking again needs another compute().
 */
#include "platform/algorithms/CombineMeshesAlgorithm.h"

#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>

namespace Revududu
{
CombineMeshesAlgorithm::CombineMeshesAlgorithm(std::vector<Mesh*> meshes)
    : m_meshes(std::move(meshes))
{
    // Nulls go here, once, so compute() can dereference the pointers unchecked and an all-null
    // input counts as empty.
    std::erase(m_meshes, nullptr);
}

CombineMeshesAlgorithm::~CombineMeshesAlgorithm() = default;

void CombineMeshesAlgorithm::compute()
{
    m_output.reset();
    if (m_meshes.empty())
    {
        setStatus(Error);
        return;
    }
    const bool keepLabels = std::all_of(m_meshes.begin(), m_meshes.end(), [](const Mesh* m) { return m->hasFaceLabels(); });
    const bool keepColors = std::all_of(m_meshes.begin(), m_meshes.end(), [](const Mesh* m) { return m->hasVertexColors(); });

    auto output = std::make_unique<Mesh>(m_meshes.front()->name());
    output->beginUpdate();
    for (const Mesh* mesh : m_meshes)
    {
        const Eigen::Matrix4d toWorld = mesh->matrixToWorld();
        // Must be read before this mesh's vertices are added. If 4 vertices are already present,
        // face (0, 1, 2) becomes (4, 5, 6).
        const auto offset = std::uint32_t(output->numberOfVertices());
        for (int i = 0; i < mesh->numberOfVertices(); ++i)
        {
            const int added = output->addVertex((toWorld * mesh->vertex(i).homogeneous()).head<3>());
            if (keepColors)
                output->setVertexColor(added, mesh->vertexColor(i));
        }
        for (int f = 0; f < mesh->numberOfFaces(); ++f)
        {
            const Mesh::Face& face = mesh->faceVertices(f);
            output->addFace({face[0] + offset, face[1] + offset, face[2] + offset});
            // The face just added is the last one, hence the count minus one.
            if (keepLabels)
                output->setFaceLabel(output->numberOfFaces() - 1, mesh->faceLabel(f), true);
        }
    }
    output->endUpdate();
    m_output = std::move(output);
    setStatus(Success);
}

OwningDataList CombineMeshesAlgorithm::takeOutput()
{
    return OwningDataList::of(std::move(m_output));
}
}    // namespace Revududu
