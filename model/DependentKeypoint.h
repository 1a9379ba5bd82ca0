#pragma once

#include "platform/core/Configurable.h"

#include <Eigen/Core>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace Revududu
{
class AnatomicalStructure;

/// A 3-D point that is not stored but derived: the weighted mean of mesh vertices, point-cloud
/// points and keypoints of named structures, plus an offset that turns with the structure it is
/// evaluated against. Evaluated on demand, it follows those objects when they move or deform.
///
/// References are keyed by structure identifier: the empty identifier, or the identifier of the
/// structure given to evaluate(), is that structure itself; any other identifier names a member
/// of that structure when it is a collection. Each structure's references are (kind, object key)
/// pairs, each holding weights by point id (a vertex index, a point index; a keypoint reference
/// holds exactly one id, whose weight applies to the keypoint).
///
/// Units and frames: the result is in world coordinates (mm). The offset (mm) is expressed in
/// the axes of the evaluated structure: its matrix's rotation and scale apply, its translation
/// does not.
///
/// A plain value: copyable, owns nothing but its references and offset, and registers no
/// parameters; configure()/configuration() read and write its own property layout.
class DependentKeypoint : public Configurable
{
public:
    /// What the object key of a reference names, and so what its point ids index.
    enum class DataType : int
    {
        Mesh = 0,          ///< a mesh of the mesh store; ids are vertex indices
        PointCloud = 1,    ///< a point cloud of the point-cloud store; ids are point indices
        Keypoint = 2,      ///< a keypoint of the keypoint store; exactly one id, not used otherwise
    };

    using PointWeights = std::map<int, double>;
    /// Ordered by kind, then by key bytes.
    using ObjectReference = std::pair<DataType, std::string>;
    using StructureReferences = std::map<ObjectReference, PointWeights>;
    /// Structure identifiers in byte order.
    using ReferenceMap = std::map<std::string, StructureReferences>;

    /// The referenced points and their weights.
    const ReferenceMap& map() const { return m_references; }
    /// The weight stored at exactly that place, or nothing.
    std::optional<double> pointWeight(const std::string& structureId, DataType type, const std::string& key,
                                      int pointId) const;
    /// Sets the weight, overwriting an earlier one and creating the levels that are missing.
    void addOrSetPoint(const std::string& structureId, DataType type, const std::string& key, int pointId,
                       double weight);
    /// Removes one point (a keypoint reference goes as a whole, whatever the id); a reference left
    /// without points goes, and so does a structure identifier left without references.
    void removePoint(const std::string& structureId, DataType type, const std::string& key, int pointId);

    const Eigen::Vector3d& offset() const { return m_offset; }
    void setOffset(const Eigen::Vector3d& offset) { m_offset = offset; }
    /// No references, offset (0, 0, 0).
    void clear();

    /// Merges the references of the tree into the current ones (weights of the same point are
    /// overwritten) and then sets the offset from "offset", or to (0, 0, 0) without one. The
    /// whole tree is checked first: a malformed one is reported and changes nothing; a null tree
    /// changes nothing either.
    void configure(const Properties* properties) override;
    /// Writes "nAnatStructs", one sub-tree "anatStruct<i>" per structure identifier (with "id",
    /// "nData" and one sub-tree "data<j>" per reference holding "type", "key", "pointIds" and
    /// "weights") and "offset". Sub-trees of those names already in the tree are replaced.
    void configuration(Properties* properties) const override;

    /// The point (mm, world): the rotated offset plus the weighted points, divided by the sum of
    /// the weights unless that sum is 0. Empty, with an error logged (category
    /// "RivizedPlugin.DependentKeypoint"), at the first reference that cannot be resolved;
    /// empty without a message for a reference of unknown kind.
    std::optional<Eigen::Vector3d> evaluate(const AnatomicalStructure& structure) const;

private:
    ReferenceMap m_references;
    Eigen::Vector3d m_offset = Eigen::Vector3d::Zero();
};
}    // namespace Revududu
