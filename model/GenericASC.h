#pragma once

#include "model/AnatomicalStructureCollection.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
class SharedImageSet;

/// The collection of anatomical structures that files load into, algorithms create and views
/// show: it owns its structures in an ordered list and keeps each one's matrix also relative
/// to the collection, so that the structures can follow the collection when it moves.
///
/// Frames: structure contents are in world coordinates (mm); the collection's matrix maps it
/// to world; a structure's local matrix is its matrix to world expressed in the collection's
/// frame (inverse of the collection's matrix times the structure's matrix).
///
/// A new collection carries its display options: the data component that the host's
/// DataComponentFactory creates under "ASCDisplayOptions". The display code, which builds on
/// this one, registers that creator when the plug-in is initialised; a collection made before
/// then starts without display options.
class GenericASC : public AnatomicalStructureCollection
{
public:
    /// The data-component identifier of the collection display options.
    static constexpr const char* displayOptionsId = "ASCDisplayOptions";

    /// One structure of the list with its matrix in the collection's frame.
    struct SynchronizedAnatomicalStructure
    {
        std::unique_ptr<AnatomicalStructure> structure;
        Eigen::Matrix4d localMatrix;
    };

    /// An empty collection named "Anatomical Structures" with its display options.
    explicit GenericASC(bool is2d = false);
    /// An empty 3-D collection whose bounds always include the image set's.
    explicit GenericASC(const SharedImageSet& images);
    /// Destroys the structures from the last to the first, announcing nothing.
    ~GenericASC() override;

    /// "AnatomicalStructureCollection", followed by " with focus " and the focused structure's
    /// description when the focus is a structure index. Also the element's data description.
    std::string describe() const override;
    /// "GenericASC".
    std::string identifier() const override;
    /// "revududu.GenericASC".
    std::string serializationID() const override;
    DataKind kind() const override { return DataKind::Any; }

    int numAnatomicalStructures() const override { return int(m_structures.size()); }
    /// Throws std::out_of_range for an index outside 0 to count - 1.
    const AnatomicalStructure* anatomicalStructure(int index) const override;
    AnatomicalStructure* anatomicalStructure(int index) override;
    int anatomicalStructureIndex(const AnatomicalStructure* structure) const override;
    /// The collection bounds, including those of the image set it was built from.
    Geometry::AlignedBox bounds() const override;
    using AnatomicalStructureCollection::bounds;

    /// Stores the structure at the end of the list under the identifier (a generic structure
    /// takes it; a structure of another type keeps its own) and announces it. Identifiers may
    /// repeat. A null structure is refused with an error and nothing changes.
    void addAnatomicalStructure(const std::string& identifier, std::unique_ptr<AnatomicalStructure> structure);
    /// Stores any structure: a generic one as it is, one of another type as a new generic
    /// structure that takes over its identifier, matrix, stores and attributes (the given
    /// object is destroyed). True, unless the structure is null (refused with an error).
    bool addAnatomicalStructure(std::unique_ptr<AnatomicalStructure> structure) override;
    /// Removes the structure (later ones move down one index), announces it and hands it over;
    /// null, with nothing announced, when it is not a member.
    std::unique_ptr<AnatomicalStructure> takeAnatomicalStructure(AnatomicalStructure* structure) override;

    /// Sets the collection's matrix to world. With `moveStructures` every structure, with its
    /// objects, takes the place relative to the collection that it had when it was added or
    /// when the collection last moved without it (a structure moved on its own since is put
    /// back); without, the structures stay where they are and only their local matrices
    /// change. The collection's own objects follow the same flag. matrixChanged, then the
    /// element's transformation signal, are emitted once at the end.
    void setMatrix(const Eigen::Matrix4d& matrix, bool moveStructures);
    /// setMatrix(matrix, true).
    void setMatrix(const Eigen::Matrix4d& matrix) override;
    /// setMatrix(matrix, moveStructures).
    void setMatrixToWorld(const Eigen::Matrix4d& matrix, bool moveStructures) override;
    using AnatomicalStructureCollection::setMatrixToWorld;

    std::unique_ptr<AnatomicalStructure> construct() const override;
    /// A deep copy: matrix, own stores and attributes, clones of all structures under their
    /// identifiers, copies of the data components and the unread elements (shared). Always 3-D.
    /// The name is not copied: what a copy is named is up to the algorithm that makes it.
    std::unique_ptr<AnatomicalStructure> cloneImpl() const override;

    /// The structure list in index order.
    const std::vector<SynchronizedAnatomicalStructure>& synchronizedStructures() const { return m_structures; }

private:
    void createDisplayOptions();

    std::vector<SynchronizedAnatomicalStructure> m_structures;
    Geometry::AlignedBox m_extraBounds;
};
}    // namespace Revududu
