#include "model/DependentKeypoint.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

namespace Revududu
{
namespace
{
constexpr std::string_view logCategory = "RivizedPlugin.DependentKeypoint";

/// Logs an evaluation failure; the text is only put together when the host reads errors.
template <class... Args>
void reportFailure(fmt::format_string<Args...> format, Args&&... args)
{
    Log::logLazily(Log::Error, logCategory, [&] { return fmt::format(format, std::forward<Args>(args)...); });
}

Eigen::Vector3d toWorld(const Eigen::Matrix4d& matrixToWorld, const Eigen::Vector3d& point)
{
    return matrixToWorld.topLeftCorner<3, 3>() * point + matrixToWorld.topRightCorner<3, 1>();
}

/// The running sums of an evaluation.
struct WeightedSum
{
    Eigen::Vector3d sum;
    double weights = 0;

    void add(double weight, const Eigen::Vector3d& point)
    {
        sum += weight * point;
        weights += weight;
    }
};

/// The structure a reference map identifier stands for, or null (reported).
const AnatomicalStructure* resolveStructure(const AnatomicalStructure& structure, const std::string& ownIdentifier,
                                            const std::string& identifier)
{
    if (identifier.empty() || identifier == ownIdentifier)
        return &structure;
    const auto* collection = dynamic_cast<const AnatomicalStructureCollection*>(&structure);
    const AnatomicalStructure* member = collection ? collection->anatomicalStructureByIdentifier(identifier) : nullptr;
    if (!member)
        reportFailure("evaluate(): No anatomical structure '{}' in '{}'.", identifier, ownIdentifier);
    return member;
}

/// Adds the weighted points of the mesh or point cloud stored under `key`; false (reported) when
/// the store holds none there or an id is out of range. `kind` names the object in the messages.
template <class Store, class Count, class PointAt>
bool addObjectPoints(const Store& store, std::string_view kind, Count count, PointAt pointAt, const std::string& key,
                     const std::string& identifier, const DependentKeypoint::PointWeights& weights, WeightedSum& sum)
{
    // An entry may exist without its object; it is as missing as an absent key.
    const auto* object = store.has(key) ? store[key].value().get() : nullptr;
    if (!object)
    {
        reportFailure("evaluate(): No {} '{}' in '{}'.", kind, key, identifier);
        return false;
    }
    const Eigen::Matrix4d matrixToWorld = object->matrixToWorld();
    const int pointCount = count(*object);
    for (const auto& [id, weight] : weights)
    {
        if (id < 0 || id >= pointCount)
        {
            reportFailure("evaluate(): Invalid point id '{}' for {} '{}' in '{}'.", id, kind, key, identifier);
            return false;
        }
        sum.add(weight, toWorld(matrixToWorld, pointAt(*object, id)));
    }
    return true;
}

/// Adds one reference of the target structure; false when it cannot be resolved.
bool addReference(const AnatomicalStructure& target, const std::string& identifier,
                  const DependentKeypoint::ObjectReference& reference, const DependentKeypoint::PointWeights& weights,
                  WeightedSum& sum)
{
    using DataType = DependentKeypoint::DataType;
    const auto& [type, key] = reference;
    switch (type)
    {
    case DataType::Keypoint:
    {
        // An entry that never held an accepted point (or was edited into NaN) holds no keypoint.
        const auto& keypoints = target.keypoints();
        const bool present = keypoints.has(key) && keypoints[key].valid() && !keypoints[key].value().hasNaN();
        if (!present || weights.size() != 1)
        {
            reportFailure("evaluate(): No keypoint '{}' in '{}'.", key, identifier);
            return false;
        }
        sum.add(weights.begin()->second, keypoints[key].value());
        return true;
    }
    case DataType::PointCloud:
        return addObjectPoints(
            target.pointClouds(), "point cloud", [](const PointCloud& cloud) { return cloud.size(); },
            [](const PointCloud& cloud, int id) { return cloud.points()[std::size_t(id)]; }, key, identifier, weights,
            sum);
    case DataType::Mesh:
        return addObjectPoints(
            target.meshes(), "mesh", [](const Mesh& mesh) { return mesh.numberOfVertices(); },
            [](const Mesh& mesh, int id) { return mesh.vertex(id); }, key, identifier, weights, sum);
    }
    // A kind this version does not know (a newer file, say) cannot be evaluated.
    return false;
}
}    // namespace

std::optional<double> DependentKeypoint::pointWeight(const std::string& structureId, DataType type,
                                                     const std::string& key, int pointId) const
{
    auto structure = m_references.find(structureId);
    if (structure == m_references.end())
        return std::nullopt;
    auto reference = structure->second.find(ObjectReference(type, key));
    if (reference == structure->second.end())
        return std::nullopt;
    auto point = reference->second.find(pointId);
    if (point == reference->second.end())
        return std::nullopt;
    return point->second;
}

void DependentKeypoint::addOrSetPoint(const std::string& structureId, DataType type, const std::string& key,
                                      int pointId, double weight)
{
    m_references[structureId][ObjectReference(type, key)][pointId] = weight;
}

void DependentKeypoint::removePoint(const std::string& structureId, DataType type, const std::string& key,
                                    int pointId)
{
    auto structure = m_references.find(structureId);
    if (structure == m_references.end())
        return;
    StructureReferences& references = structure->second;
    auto reference = references.find(ObjectReference(type, key));
    if (reference == references.end())
        return;
    if (type == DataType::Keypoint)
        references.erase(reference);
    else
    {
        PointWeights& points = reference->second;
        if (points.erase(pointId) == 0)
            return;
        if (points.empty())
            references.erase(reference);
    }
    if (references.empty())
        m_references.erase(structure);
}

void DependentKeypoint::clear()
{
    m_references.clear();
    m_offset.setZero();
}

std::optional<Eigen::Vector3d> DependentKeypoint::evaluate(const AnatomicalStructure& structure) const
{
    const Eigen::Matrix4d& matrixToWorld = structure.matrixToWorld();
    WeightedSum sum{matrixToWorld.topLeftCorner<3, 3>() * m_offset};
    const std::string ownIdentifier = m_references.empty() ? std::string() : structure.identifier();
    for (const auto& [identifier, references] : m_references)
    {
        const AnatomicalStructure* target = resolveStructure(structure, ownIdentifier, identifier);
        if (!target)
            return std::nullopt;
        for (const auto& [reference, weights] : references)
            if (!addReference(*target, identifier, reference, weights, sum))
                return std::nullopt;
    }
    // Weights that cancel out (a difference of points) are not normalised.
    if (sum.weights != 0)
        sum.sum /= sum.weights;
    return sum.sum;
}
}    // namespace Revududu
