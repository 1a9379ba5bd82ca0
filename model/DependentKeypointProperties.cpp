/*
 * Reads a dependent keypoint from a property tree and writes it back in the same layout.
 * configure() hands the tree to readReferences(), which walks the numbered structure sub-trees and
 * calls readReference() for the numbered references inside them; both fill a map that is not yet
 * the keypoint's own. Problems travel up as text, an empty string meaning success. Only once the
 * offset has been read too is that map merged into m_references. configuration() goes the other
 * way and numbers its sub-trees from 0, as the reader expects.
 */
#include "model/DependentKeypoint.h"

#include "platform/core/Log.h"
#include "platform/core/Properties.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

// The property layout of a dependent keypoint, which the container file stores.

namespace Revududu
{
namespace
{
constexpr std::string_view dependentKeypointPropertiesLogCategory = "RivizedPlugin.DependentKeypoint";

std::string indexed(std::string_view word, int index)
{
    return fmt::format("{}{}", word, index);
}

/// Replaces any sub-tree of that name, so that writing twice into one tree leaves no stale copy
/// for a reader to find first.
Properties& freshSubTree(Properties& tree, const std::string& name)
{
    tree.removeSubProperties(name);
    return *tree.addSubProperties(name);
}

/// A reference sub-tree "data<j>" read into `references`; the problem, or empty when it is sound.
std::string readReference(const Properties& structureTree, const std::string& path, int j,
                          DependentKeypoint::StructureReferences& references)
{
    const std::string name = indexed("data", j);
    const Properties* tree = structureTree.subProperties(name);
    if (!tree)
        return fmt::format("no sub-tree '{}/{}'", path, name);
    int type = 0;
    std::string key;
    std::vector<int> pointIds;
    std::vector<double> weights;
    if (!tree->param("type", type))
        return fmt::format("'{}/{}' has no int \"type\"", path, name);
    if (!tree->param("key", key))
        return fmt::format("'{}/{}' has no string \"key\"", path, name);
    if (!tree->param("pointIds", pointIds))
        return fmt::format("'{}/{}' has no int list \"pointIds\"", path, name);
    if (!tree->param("weights", weights))
        return fmt::format("'{}/{}' has no number list \"weights\"", path, name);
    // The loop below indexes weights by position in pointIds, so a shorter weights list would be
    // read past its end.
    if (pointIds.size() != weights.size())
        return fmt::format("'{}/{}' has {} point ids but {} weights", path, name, pointIds.size(), weights.size());
    // Any int is accepted as a kind: 7, say, is held and later written back as 7, and evaluate()
    // gives no point for it.
    DependentKeypoint::PointWeights& points =
        references[DependentKeypoint::ObjectReference(DependentKeypoint::DataType(type), key)];
    // A repeated id keeps its last weight: ids 4, 4 with weights 0.5, 0.25 leave 0.25 for point 4.
    for (std::size_t k = 0; k < pointIds.size(); ++k)
        points[pointIds[k]] = weights[k];
    return {};
}

/// The references of a whole tree read into `references`; the problem, or empty when it is
/// sound.
std::string readReferences(const Properties& tree, DependentKeypoint::ReferenceMap& references)
{
    int structureCount = 0;
    if (!tree.param("nAnatStructs", structureCount))
        return "no int \"nAnatStructs\"";
    // The count decides what is read, not the sub-trees present: with a count of 1, an
    // "anatStruct1" left over from an earlier, longer write is ignored. A count of 0 or below
    // reads no structures and is no error.
    for (int i = 0; i < structureCount; ++i)
    {
        const std::string path = indexed("anatStruct", i);
        const Properties* structureTree = tree.subProperties(path);
        if (!structureTree)
            return fmt::format("no sub-tree '{}'", path);
        std::string identifier;
        int referenceCount = 0;
        if (!structureTree->param("id", identifier))
            return fmt::format("'{}' has no string \"id\"", path);
        if (!structureTree->param("nData", referenceCount))
            return fmt::format("'{}' has no int \"nData\"", path);
        // Two sub-trees with the same "id" share this entry, so their references gather in one
        // place.
        DependentKeypoint::StructureReferences& structureReferences = references[identifier];
        for (int j = 0; j < referenceCount; ++j)
        {
            std::string problem = readReference(*structureTree, path, j, structureReferences);
            if (!problem.empty())
                return problem;
        }
    }
    return {};
}
}    // namespace

void DependentKeypoint::configure(const Properties* properties)
{
    if (!properties)
        return;
    // Everything is read aside first, so that a malformed tree loses nothing of what is held.
    ReferenceMap incoming;
    std::string problem = readReferences(*properties, incoming);
    Eigen::Vector3d offset = Eigen::Vector3d::Zero();
    // A missing offset is sound and stays zero, while one that is present but unreadable rejects
    // the whole tree, references included.
    if (problem.empty() && properties->hasParam("offset") && !properties->param("offset", offset))
        problem = "\"offset\" is no 3-vector";
    if (!problem.empty())
    {
        Log::logLazily(Log::Error, dependentKeypointPropertiesLogCategory, [&] {
            return fmt::format("configure(): Malformed dependent keypoint, nothing changed: {}.", problem);
        });
        return;
    }
    for (const auto& [identifier, references] : incoming)
    {
        // Merging goes point by point: if point 3 is held with weight 1 and the tree brings 3 with
        // weight 2 and 5 with weight 1, the result is 3 with 2 and 5 with 1. A reference without
        // points adds nothing, as the innermost loop never runs for it.
        StructureReferences& held = m_references[identifier];
        for (const auto& [reference, points] : references)
            for (const auto& [pointId, weight] : points)
                held[reference][pointId] = weight;
    }
    m_offset = offset;
}

void DependentKeypoint::configuration(Properties* properties) const
{
    if (!properties)
        return;
    properties->setParam("nAnatStructs", int(m_references.size()));
    int i = 0;
    for (const auto& [identifier, references] : m_references)
    {
        // Numbers follow the map's byte order of identifiers, so the same references give the same
        // layout whatever order they were added in.
        Properties& structureTree = freshSubTree(*properties, indexed("anatStruct", i++));
        structureTree.setParam("id", identifier);
        structureTree.setParam("nData", int(references.size()));
        int j = 0;
        for (const auto& [reference, points] : references)
        {
            Properties& referenceTree = freshSubTree(structureTree, indexed("data", j++));
            // The two lists run parallel: entry k of one belongs to entry k of the other, which
            // readReference() relies on.
            std::vector<int> pointIds;
            std::vector<double> weights;
            pointIds.reserve(points.size());
            weights.reserve(points.size());
            for (const auto& [pointId, weight] : points)
            {
                pointIds.push_back(pointId);
                weights.push_back(weight);
            }
            referenceTree.setParam("type", int(reference.first));
            referenceTree.setParam("key", reference.second);
            referenceTree.setParam("pointIds", pointIds);
            referenceTree.setParam("weights", weights);
        }
    }
    properties->setParam("offset", m_offset);
}
}    // namespace Revududu
