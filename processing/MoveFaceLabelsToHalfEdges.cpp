/*
 * Recodes per-face labels as colours on face corners, editing the meshes of one collection in
 * place: createCompatible() finds the collection in a data list, and compute() walks its
 * structures, meshes, faces and corners.
 */
#include "processing/MoveFaceLabelsToHalfEdges.h"

#include "model/AnatomicalStructureCollection.h"
#include "platform/data/Mesh.h"

namespace Revududu::AnatomicalStructureProcessing
{
MoveFaceLabelsToHalfEdges::MoveFaceLabelsToHalfEdges(AnatomicalStructureCollection& collection)
    : m_collection(collection)
{
}

MoveFaceLabelsToHalfEdges::~MoveFaceLabelsToHalfEdges() = default;

bool MoveFaceLabelsToHalfEdges::createCompatible(const DataList& data, Algorithm** out)
{
    auto* collection = data.size() == 1 ? dynamic_cast<AnatomicalStructureCollection*>(data[0]) : nullptr;
    if (!collection)
        return false;
    if (out)
        *out = new MoveFaceLabelsToHalfEdges(*collection);
    return true;
}

void MoveFaceLabelsToHalfEdges::compute()
{
    for (int i = 0; i < m_collection.numAnatomicalStructures(); ++i)
        for (const auto& [key, entry] : m_collection.anatomicalStructure(i)->meshes())
        {
            Mesh* mesh = entry.value().get();
            // Tested before beginUpdate(), so a null or unlabelled mesh never enters an update.
            if (!mesh || !mesh->hasFaceLabels())
                continue;
            // One announcement of the mesh for all its corners.
            mesh->beginUpdate();
            for (int face = 0; face < mesh->numberOfFaces(); ++face)
            {
                // The division runs in double before narrowing to float: label 51 gives a first
                // component of 0.2.
                const Eigen::Vector4f colour(float(double(mesh->faceLabel(face)) / 255.0), 1.0f, 1.0f, 0.0f);
                // Vertex and face together address the corner, so a vertex shared by differently
                // labelled faces gets a separate colour for each.
                for (const std::uint32_t vertex : mesh->faceVertices(face))
                    mesh->setHalfedgeColor(int(vertex), face, colour);
            }
            mesh->endUpdate();
        }
    setStatus(Success);
}
}    // namespace Revududu::AnatomicalStructureProcessing
