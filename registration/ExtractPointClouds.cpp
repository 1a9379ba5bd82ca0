/*
 * Turns the objects that matching structures share into paired lists of points and stores them as
 * temporary point clouds for a later registration step. The run walks the structure
 * correspondences, pairs objects by key, extracts points from both sides and stores them only when
 * the walk is complete. The moving and fixed lists grow and shrink together, so equal indices
 * always form a pair. Meshes take a path of their own, which mixes surface samples with randomly
 * drawn vertices; other kinds supply their points directly.
 */
#include "registration/ExtractPointClouds.h"

#include "registration/ICPUtils.h"

#include "deformation/ASCDeformation.h"
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "model/RandomIndices.h"
#include "model/StructureObjectPoints.h"
#include "platform/algorithms/MeshConnectedComponents.h"
#include "platform/algorithms/MeshToPointCloudAlgorithm.h"
#include "platform/core/Log.h"
#include "platform/core/RandomGenerator.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Revududu::ASCRegistrationMethods
{
namespace
{
using RivizedPlugin::ContentType;
using ObjectList = std::vector<std::pair<std::string, ContentType>>;

constexpr std::uint64_t samplingSeed = 10101;

// Every graph, then every point cloud, then every mesh, each in key order.
ObjectList findPointsetObjects(const AnatomicalStructure& structure)
{
    // The order sets a preference. With a single point set per structure, graphs are tried before
    // point clouds and those before meshes, and a key held under several kinds matches the first
    // of them in the fixed structure.
    ObjectList objects;
    for (const auto& entry : structure.graphs())
        objects.emplace_back(entry.first, ContentType::Graphs);
    for (const auto& entry : structure.pointClouds())
        objects.emplace_back(entry.first, ContentType::PointClouds);
    for (const auto& entry : structure.meshes())
        objects.emplace_back(entry.first, ContentType::Meshes);
    return objects;
}

// Stores a copy of every record's points under "Registration::" + key in the first structure
// of its identifier, unless that structure holds a point cloud under the key itself.
void store(AnatomicalStructureCollection& collection, const std::vector<ICPUtils::PointsWithMetadata>& records)
{
    for (const ICPUtils::PointsWithMetadata& record : records)
    {
        AnatomicalStructure* structure = collection.anatomicalStructureByIdentifier(record.structureIdentifier);
        if (!structure || structure->pointClouds().has(record.key))
            continue;
        structure->pointClouds()["Registration::" + record.key] =
            std::make_unique<PointCloud>(record.points, 0, 0, "");
    }
}
}    // namespace

ExtractPointClouds::ExtractPointClouds()
{
    pointsetMode.setAttribute("values", "SinglePointSetPerStructure, Everything");
    meshTargetSurfaceDensity.setAttribute("step", "0.01");
    meshSamplingDensity.setAttribute("step", "0.0005");
}

ExtractPointClouds::~ExtractPointClouds() = default;

bool ExtractPointClouds::computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving)
{
    const SelectionMode mode = pointsetMode.value();
    std::vector<ICPUtils::PointsWithMetadata> movingList;
    std::vector<ICPUtils::PointsWithMetadata> fixedList;
    for (const ASCDeformation::ASCorrespondence& pair : ASCDeformation::getCorrespondingStructures(moving, fixed, false))
    {
        if (!pair.unique)
            continue;
        // The moving collection was passed first, so the first index belongs to it and the second
        // to the fixed one.
        const AnatomicalStructure& m = *moving.anatomicalStructure(pair.firstIndex);
        const AnatomicalStructure& f = *fixed.anatomicalStructure(pair.secondIndex);
        if (!ICPUtils::contributesToRegistration(m))
            continue;
        // The moving structure's identifier tags both records, so the fixed structure is also
        // looked up by it when the points are stored.
        const std::string identifier = m.identifier();
        const ObjectList fixedObjects = findPointsetObjects(f);
        for (const auto& object : findPointsetObjects(m))
        {
            const std::string& key = object.first;
            const ContentType kind = object.second;
            // Only the key has to agree. A graph on the moving side may be paired with a mesh on
            // the fixed side, which is why each record carries its own kind.
            const auto match = std::find_if(fixedObjects.begin(), fixedObjects.end(),
                                            [&key](const auto& object) { return object.first == key; });
            if (match == fixedObjects.end())
                continue;
            movingList.emplace_back(kind, identifier, key, extractPointsFromObject(m, key, kind));
            fixedList.emplace_back(match->second, identifier, match->first,
                                   extractPointsFromObject(f, match->first, match->second));
            // Both records go when either side is empty, because dropping one would shift every
            // later pair.
            if (movingList.back().points.empty() || fixedList.back().points.empty())
            {
                Log::warning("", "Skipping empty point set for " + identifier + " " + key);
                movingList.pop_back();
                fixedList.pop_back();
                continue;
            }
            // Reached only by a pair with points on both sides. If the first shared key turns out
            // empty, the next one is still tried.
            if (mode == SelectionMode::SinglePointSetPerStructure)
                break;
        }
    }
    if (fixedList.empty() || movingList.empty())
    {
        Log::error("", "No suitable point sets found for ExtractPointClouds registration.");
        return false;
    }
    // Storing waits until the loop is done, so the temporary clouds are not picked up as objects
    // while pairs are being collected.
    store(moving, movingList);
    store(fixed, fixedList);
    return true;
}

std::vector<Eigen::Vector3d> ExtractPointClouds::extractPointsFromObject(const AnatomicalStructure& structure,
                                                                         std::string key, ContentType kind) const
{
    // The run above lists graphs, point clouds and meshes only, so this substitution serves direct
    // calls that ask for an image. The key is taken by value because it may be replaced here.
    if (kind == ContentType::Images && !structure.images().has(key) && key == "Revududu.Segmentation")
        key = "Revududu.Prediction";
    if (kind == ContentType::Meshes)
        return sampleMesh(structure, key);
    return RivizedPluginUtils::getObjectAsVector(structure, key, kind);
}

std::vector<Eigen::Vector3d> ExtractPointClouds::sampleMesh(const AnatomicalStructure& structure,
                                                            const std::string& key) const
{
    if (!structure.meshes().has(key) || !structure.meshes()[key].valid() || !structure.meshes()[key].value())
        return {};
    const Mesh& mesh = *structure.meshes()[key].value();
    using MeshProcessing::ConnectedComponents;
    // The same labelling is handed to the split, and component i is later matched with area i of
    // this info; the two must stay in the same order.
    const ConnectedComponents::ConnectedComponentInfo info = ConnectedComponents::labelConnectedComponents(mesh);
    const std::vector<std::unique_ptr<Mesh>> components = ConnectedComponents::splitConnectedComponents(mesh, {}, &info);

    // One generator serves the whole mesh, so its components draw successive parts of a single
    // sequence. Changing the order of components or the number of draws changes the chosen
    // vertices.
    Random::Generator generator(samplingSeed);
    std::vector<Eigen::Vector3d> points;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        Mesh& component = *components[i];
        MeshToPointCloudAlgorithm sampling(component);
        sampling.mode.setValue(1);
        sampling.density.setValue(meshSamplingDensity.value());
        sampling.compute();
        OwningDataList output = sampling.takeOutput();
        PointCloud* cloud = nullptr;
        // The output is a list of general data objects; the first point cloud in it is used.
        for (std::size_t k = 0; k < output.size() && !cloud; ++k)
            cloud = dynamic_cast<PointCloud*>(output[k]);
        // A single component without a cloud discards the points already gathered from the others,
        // and the caller then treats the object as empty.
        if (!cloud)
            return {};
        const std::vector<Eigen::Vector3d> samples = cloud->takeData();
        points.insert(points.end(), samples.begin(), samples.end());

        // More than all vertices means all of them (and keeps a huge density from overflowing).
        const double wanted =
            std::ceil(std::max(1.0, meshTargetSurfaceDensity.value() * double(info.components[i].area)));
        // With the default density of 0.01, an area of 2550 wants ceil(25.5) = 26 vertices, or all
        // 20 if the component has just 20. An area of 50 gives 0.5, which the lower bound raises
        // to 1, so small components are represented too.
        const int count = wanted < double(component.numberOfVertices()) ? int(wanted) : component.numberOfVertices();
        const Eigen::Matrix4d toWorld = component.matrixToWorld();
        for (int v : RivizedPluginUtils::getRandomIndices(component.numberOfVertices(), count, generator))
            points.push_back((toWorld * component.vertex(v).homogeneous()).head<3>());
    }
    return points;
}
}    // namespace Revududu::ASCRegistrationMethods
