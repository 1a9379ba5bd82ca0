#pragma once

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// A tetrahedron (four vertices, four faces) moved by `offset`.
inline std::unique_ptr<Mesh> evaluationTetrahedron(const Eigen::Vector3d& offset)
{
    auto mesh = std::make_unique<Mesh>();
    for (const Eigen::Vector3d& p : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(10, 0, 0), Eigen::Vector3d(0, 10, 0),
                                     Eigen::Vector3d(0, 0, 10)})
        mesh->addVertex(p + offset);
    for (const Mesh::Face& face : {Mesh::Face{0, 2, 1}, Mesh::Face{0, 1, 3}, Mesh::Face{0, 3, 2}, Mesh::Face{1, 2, 3}})
        mesh->addFace(face);
    return mesh;
}

/// Displacements of component n for `count` vertices, different for every vertex and component,
/// none longer than 0.3 · (n + 1) · count (mm).
inline std::vector<Eigen::Vector3d> evaluationComponent(int n, int count)
{
    std::vector<Eigen::Vector3d> d;
    for (int j = 0; j < count; ++j)
        d.emplace_back(0.1 * (n + 1) * (j + 1), -0.05 * (n + 2) * (j % 3), 0.02 * (n + 1) * (3 - j));
    return d;
}

/// Stores a component under `entryKey`: one pointwise deformation under `meshKey` with those
/// displacements (none: no displacement list).
inline void addEvaluationComponent(AnatomicalStructure& structure, const std::string& entryKey,
                                   const std::string& meshKey, std::optional<std::vector<Eigen::Vector3d>> displacements)
{
    AnatomicalStructureDeformation component{ScaledIso3()};
    component.meshDeformations.emplace(meshKey, AnatomicalStructurePointwiseDeformation(ScaledIso3(), std::move(displacements)));
    structure.deformations()[entryKey] = std::move(component);
}

/// Adds a structure holding the tetrahedron at `offset` as mesh "m" and the keypoint "k", and
/// `components` components "pca_0", "pca_1", ... of mesh "m" (evaluationComponent).
inline AnatomicalStructure& addEvaluationStructure(GenericASC& collection, const std::string& identifier,
                                                   const Eigen::Vector3d& offset, int components)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
    structure->meshes().set("m", evaluationTetrahedron(offset));
    structure->keypoints()["k"] = Eigen::Vector3d(offset + Eigen::Vector3d(1, 2, 3));
    for (int n = 0; n < components; ++n)
        addEvaluationComponent(*structure, "pca_" + std::to_string(n), "m", evaluationComponent(n, 4));
    AnatomicalStructure& added = *structure;
    collection.addAnatomicalStructure(identifier, std::move(structure));
    return added;
}

/// The world positions of the vertices of the structure's mesh under the key.
inline std::vector<Eigen::Vector3d> meshVerticesOf(const AnatomicalStructure& structure, const std::string& key)
{
    const Mesh& mesh = *structure.meshes()[key].value();
    std::vector<Eigen::Vector3d> vertices;
    for (int i = 0; i < mesh.numberOfVertices(); ++i)
        vertices.push_back((mesh.matrixToWorld() * mesh.vertex(i).homogeneous()).head<3>());
    return vertices;
}
}    // namespace Revududu::Testing
