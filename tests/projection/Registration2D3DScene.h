#pragma once

// Collections of vertebra-like meshes at known poses and X-ray frames of them, for the 2D/3D
// registration and its panel.

#include "tests/support/CtScene.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/data/Mesh.h"
#include "plugin/RivizedPlugin.h"

#include <Eigen/Geometry>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Revududu::Testing
{
/// Sets the process up as a host does once it loaded the plug-in: the start registration of
/// the 2D/3D registration needs the registration methods the initialisation files.
inline void initialisePluginForRegistration()
{
    static const std::unique_ptr<RivizedPlugin::RivizedPlugin> plugin = [] {
        auto p = std::make_unique<RivizedPlugin::RivizedPlugin>();
        p->init();
        return p;
    }();
}

/// Turns by `degrees` (Pose::eulerToMat) about `centre`, then moves by `shift` (mm).
inline Eigen::Matrix4d turnAbout(const Eigen::Vector3d& centre, const Eigen::Vector3d& degrees,
                                 const Eigen::Vector3d& shift)
{
    Eigen::Matrix4d motion = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d rotation = Pose::eulerToMat(degrees);
    motion.topLeftCorner<3, 3>() = rotation;
    motion.topRightCorner<3, 1>() = centre - rotation * centre + shift;
    return motion;
}

/// A copy of the mesh whose vertices the motion moved (the matrix stays the identity).
inline std::unique_ptr<Mesh> movedMesh(const Mesh& mesh, const Eigen::Matrix4d& motion)
{
    auto moved = std::make_unique<Mesh>(mesh);
    moved->beginUpdate();
    for (int i = 0; i < moved->numberOfVertices(); ++i)
        moved->setVertex(i, (motion * mesh.vertex(i).homogeneous()).head<3>());
    moved->endUpdate();
    return moved;
}

/// Adds a structure of that identifier holding the mesh under "body"; returns it.
inline AnatomicalStructure& addBodyStructure(GenericASC& collection, const std::string& identifier,
                                             std::unique_ptr<Mesh> mesh)
{
    auto structure = std::make_unique<GenericAnatomicalStructure>(identifier);
    if (mesh)
        structure->meshes().set("body", std::move(mesh));
    AnatomicalStructure& added = *structure;
    collection.addAnatomicalStructure(identifier, std::move(structure));
    return added;
}

inline const Mesh& bodyOf(const AnatomicalStructure& structure)
{
    return *structure.meshes()["body"].value();
}

inline const Mesh& bodyOf(const AnatomicalStructureCollection& collection, const std::string& identifier)
{
    return bodyOf(*collection.anatomicalStructureByIdentifier(identifier));
}

/// The root mean square of the distances between corresponding world vertices (mm).
inline double vertexRms(const Mesh& a, const Mesh& b)
{
    const std::vector<Eigen::Vector3d> p = worldVertices(a), q = worldVertices(b);
    double squared = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i)
        squared += (p[i] - q[i]).squaredNorm();
    return std::sqrt(squared / double(p.size()));
}

/// The world mean of a mesh's vertices.
inline Eigen::Vector3d vertexMean(const Mesh& mesh)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    for (const Eigen::Vector3d& p : worldVertices(mesh))
        sum += p;
    return sum / double(mesh.numberOfVertices());
}
}    // namespace Revududu::Testing
