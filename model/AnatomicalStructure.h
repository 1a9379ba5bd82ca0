#pragma once

#include "platform/core/SignalImpl.h"
#include "model/ContentType.h"
#include "model/KeyValueStore.h"
#include "platform/core/AlignedBox.h"
#include "platform/core/Configurable.h"
#include "platform/core/NotCopyable.h"
#include "platform/core/Properties.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
/// One anatomical structure (a vertebra, a rib, an organ, a vessel) or, for a collection, its
/// collection-wide data: eight keyed stores of objects, a free attribute set, a matrix to
/// world and a 2-D flag.
///
/// Stored objects are in world coordinates (mm). Each entry also keeps its value in the
/// structure's local frame, the frame the matrix to world maps from; setMatrixToWorld() moves
/// the structure either with its objects or under them. The stores own their objects; the
/// structure owns its stores.
///
/// Abstract: the concrete types supply identifier(), serializationID() and construct().
/// Stores and matrix are not part of configure()/configuration(): only the attribute set
/// (sub-tree "attributes") and the registered parameters (sub-tree "parameters") are.
///
/// Not copyable as a value: cloneImpl() makes full copies. The copy and move constructors,
/// meant for derived types, take over the stores' contents (the source keeps its own) and the
/// 2-D flag, nothing else.
class AnatomicalStructure : public Utils::NotCopyable, public Configurable
{
public:
    explicit AnatomicalStructure(bool is2d);
    AnatomicalStructure(AnatomicalStructure& other);
    AnatomicalStructure(AnatomicalStructure&& other);
    /// Emits aboutToBeDeleted first, while this class's members are intact.
    ~AnatomicalStructure() override;

    /// Copies the sub-tree "attributes" into the attribute set and configures the registered
    /// parameters from the sub-tree "parameters"; a missing sub-tree changes nothing.
    void configure(const Properties* properties) override;
    /// Writes the attribute set into the sub-tree "attributes" and the registered parameters
    /// into "parameters".
    void configuration(Properties* properties) const override;

    virtual std::string describe() const;
    virtual std::string identifier() const = 0;
    virtual std::string serializationID() const = 0;

    /// Sets the matrix to world. With `moveObjects` the objects keep their local coordinates
    /// and move in world (keypoint, plane, spline and deformation entries are announced as
    /// modified, the other objects' own matrices change); without, they stay where they are in
    /// world and their local copies are recomputed, unannounced. Entries whose
    /// "synchronization" is false stay as they are. matrixChanged follows in both cases.
    virtual void setMatrixToWorld(const Eigen::Matrix4d& matrix, bool moveObjects);
    /// The axis-aligned box of the contents of the listed kinds, in the frame whose matrix to
    /// world is `matrix` (mm). Planes and deformations have no extent; an empty list or no
    /// content gives the empty box.
    virtual Geometry::AlignedBox bounds(const Eigen::Matrix4d& matrix,
                                        const std::vector<RivizedPlugin::ContentType>& contentTypes) const;
    /// True when all eight stores are empty (attributes and parameters do not count).
    virtual bool empty() const;
    /// Empties the stores (announcing every removal), puts the parameters back to their
    /// defaults and empties the attribute set and the unread content; matrix and 2-D flag stay.
    virtual void clear();
    /// A new, empty instance of the concrete type.
    virtual std::unique_ptr<AnatomicalStructure> construct() const = 0;
    /// A full copy: matrix, stores (image sets and deformations cloned, other objects copied),
    /// attributes and unread content; the 2-D flag and parameters are those of construct(), and derived types
    /// copy their parameters themselves.
    virtual std::unique_ptr<AnatomicalStructure> cloneImpl() const;

    const Eigen::Matrix4d& matrixToWorld() const { return m_matrixToWorld; }
    bool is2d() const { return m_is2d; }
    Properties& attributes() { return m_attributes; }
    const Properties& attributes() const { return m_attributes; }
    /// What a file held for this structure that nothing here reads (a peer's groups and
    /// parameters, attributes on groups and parameters), kept so that saving the structure
    /// again writes it back in its place; its layout is the file reader's
    /// (ASCRevududuFileUtils). Copied by cloneImpl(), emptied by clear().
    Properties& unreadContent() { return m_unreadContent; }
    const Properties& unreadContent() const { return m_unreadContent; }

    KeyValueStore<Eigen::Vector3d>& keypoints() { return m_keypoints; }
    const KeyValueStore<Eigen::Vector3d>& keypoints() const { return m_keypoints; }
    KeyValueStore<Eigen::Vector4d>& planes() { return m_planes; }
    const KeyValueStore<Eigen::Vector4d>& planes() const { return m_planes; }
    KeyValueStore<std::unique_ptr<Spline>>& splines() { return m_splines; }
    const KeyValueStore<std::unique_ptr<Spline>>& splines() const { return m_splines; }
    KeyValueStore<std::unique_ptr<SharedImageSet>>& images() { return m_images; }
    const KeyValueStore<std::unique_ptr<SharedImageSet>>& images() const { return m_images; }
    KeyValueStore<std::unique_ptr<Mesh>>& meshes() { return m_meshes; }
    const KeyValueStore<std::unique_ptr<Mesh>>& meshes() const { return m_meshes; }
    KeyValueStore<std::unique_ptr<PointCloud>>& pointClouds() { return m_pointClouds; }
    const KeyValueStore<std::unique_ptr<PointCloud>>& pointClouds() const { return m_pointClouds; }
    KeyValueStore<std::unique_ptr<Graph>>& graphs() { return m_graphs; }
    const KeyValueStore<std::unique_ptr<Graph>>& graphs() const { return m_graphs; }
    KeyValueStore<AnatomicalStructureDeformation>& deformations() { return m_deformations; }
    const KeyValueStore<AnatomicalStructureDeformation>& deformations() const { return m_deformations; }

    /// At the end of every setMatrixToWorld().
    Signal matrixChanged;
    /// At the start of the destructor.
    Signal aboutToBeDeleted;

private:
    /// The eight stores of `self` (this structure, const or not) in member order, for the
    /// operations that visit them all.
    template <class Self, class Visit>
    static void forEachStore(Self& self, Visit&& visit);
    /// Fills the stores with clones of the other structure's, as the copy constructors do.
    void copyStoresFrom(const AnatomicalStructure& other);

    Eigen::Matrix4d m_matrixToWorld = Eigen::Matrix4d::Identity();
    KeyValueStore<Eigen::Vector3d> m_keypoints{&m_matrixToWorld};
    KeyValueStore<Eigen::Vector4d> m_planes{&m_matrixToWorld};
    KeyValueStore<std::unique_ptr<Spline>> m_splines{&m_matrixToWorld};
    KeyValueStore<std::unique_ptr<SharedImageSet>> m_images{&m_matrixToWorld};
    KeyValueStore<std::unique_ptr<Mesh>> m_meshes{&m_matrixToWorld};
    KeyValueStore<std::unique_ptr<PointCloud>> m_pointClouds{&m_matrixToWorld};
    KeyValueStore<std::unique_ptr<Graph>> m_graphs{&m_matrixToWorld};
    KeyValueStore<AnatomicalStructureDeformation> m_deformations{&m_matrixToWorld};
    Properties m_attributes;
    Properties m_unreadContent;
    bool m_is2d;
};
}    // namespace Revududu
