/*
 * Keeps an owned, ordered list of structures and moves them along with the collection. Adding a
 * structure records its matrix relative to the collection; setMatrix() later either multiplies
 * that local matrix back out to place the structure, or recomputes it when the structures stay
 * put. The other matrix setters lead to the two-argument setMatrix(), so the collection's matrix
 * and the local matrices change together. Adding and taking announce themselves only after the
 * list has changed, so listeners see the new state.
 */
#include "model/GenericASC.h"

#include "model/GenericAnatomicalStructure.h"
#include "model/TransformHelpers.h"
#include "platform/core/Log.h"
#include "platform/core/SignalBlocker.h"
#include "platform/data/DataComponentFactory.h"
#include "platform/image/SharedImageSet.h"

#include <algorithm>
#include <stdexcept>

namespace Revududu
{
namespace
{
// With translations only: a collection at x = 10 and a structure at x = 15 give a local x of 5.
Eigen::Matrix4d relativeTo(const Eigen::Matrix4d& collectionMatrix, const AnatomicalStructure& structure)
{
    Eigen::Matrix4d local;
    TransformHelpers::worldToLocal(structure, &collectionMatrix, local);
    return local;
}

void refuseNullStructure()
{
    static constexpr const char* category = "RivizedPlugin.GenericASC";
    Log::log(Log::Error, category, "Cannot add a null anatomical structure to the collection; nothing was added.");
}
}    // namespace

GenericASC::GenericASC(bool is2d)
    : AnatomicalStructureCollection(is2d)
{
    setName("Anatomical Structures");
    createDisplayOptions();
}

GenericASC::GenericASC(const SharedImageSet& images)
    : GenericASC(false)
{
    // The bounds are read once, here; the image set itself is not kept.
    m_extraBounds = images.bounds();
}

GenericASC::~GenericASC()
{
    // Listeners (a display) still find every structure and store in place.
    announceDeletion();
    // Popping from the back fixes the order of destruction, which the vector's own destructor does
    // not promise.
    while (!m_structures.empty())
        m_structures.pop_back();
}

void GenericASC::createDisplayOptions()
{
    // The display options belong to the display code, which builds on this one: the host's
    // component factory makes them under their identifier.
    if (std::unique_ptr<DataComponentBase> options = DataComponentFactory::get().create(displayOptionsId))
        components().add(std::move(options));
}

std::string GenericASC::describe() const
{
    // The focus can lie outside the list, and anatomicalStructure() throws for such an index,
    // hence the range check first.
    const int focused = focus();
    if (focused >= 0 && focused < numAnatomicalStructures())
        return "AnatomicalStructureCollection with focus " + anatomicalStructure(focused)->describe();
    return "AnatomicalStructureCollection";
}

std::string GenericASC::identifier() const
{
    return "GenericASC";
}

std::string GenericASC::serializationID() const
{
    return "revududu.GenericASC";
}

const AnatomicalStructure* GenericASC::anatomicalStructure(int index) const
{
    if (index < 0 || index >= numAnatomicalStructures())
        throw std::out_of_range("Index" + std::to_string(index) + "is out of range");
    return m_structures[std::size_t(index)].structure.get();
}

AnatomicalStructure* GenericASC::anatomicalStructure(int index)
{
    // Casting const away is sound because the list owns its structures through pointers to
    // non-const; the range check and its exception come from the const overload.
    return const_cast<AnatomicalStructure*>(std::as_const(*this).anatomicalStructure(index));
}

// Compares addresses, not identifiers, since identifiers may repeat. Gives -1 for a stranger and
// also for null, which the list never holds.
int GenericASC::anatomicalStructureIndex(const AnatomicalStructure* structure) const
{
    for (std::size_t i = 0; i < m_structures.size(); ++i)
        if (m_structures[i].structure.get() == structure)
            return int(i);
    return -1;
}

Geometry::AlignedBox GenericASC::bounds() const
{
    Geometry::AlignedBox box = m_extraBounds;
    box.addBox(AnatomicalStructureCollection::bounds());
    return box;
}

void GenericASC::addAnatomicalStructure(const std::string& identifier, std::unique_ptr<AnatomicalStructure> structure)
{
    if (!structure)
        return refuseNullStructure();
    if (auto* generic = dynamic_cast<GenericAnatomicalStructure*>(structure.get()))
        generic->setIdentifier(identifier);
    // The raw pointer is taken before the move empties `structure`; the local matrix and the
    // signal still need it.
    AnatomicalStructure* added = structure.get();
    const Eigen::Matrix4d local = relativeTo(Data::matrix(), *added);
    m_structures.push_back({std::move(structure), local});
    anatomicalStructureAdded.emitSignal(added);
}

// A structure of another type does not survive the call: a raw pointer to it dangles afterwards,
// and anatomicalStructureAdded carries the new generic structure instead.
bool GenericASC::addAnatomicalStructure(std::unique_ptr<AnatomicalStructure> structure)
{
    if (!structure)
    {
        refuseNullStructure();
        return false;
    }
    // Copied out before any move, because the order in which call arguments are evaluated would
    // not guarantee reading it from a pointer that is still set.
    const std::string identifier = structure->identifier();
    if (dynamic_cast<GenericAnatomicalStructure*>(structure.get()))
    {
        addAnatomicalStructure(identifier, std::move(structure));
        return true;
    }
    // Only the generic type is stored: the contents move over, the type and the 2-D flag stay
    // behind with the given object.
    auto generic = std::make_unique<GenericAnatomicalStructure>();
    // The contents are already in world coordinates, so only the matrix is taken over, with false
    // and while the stores are still empty; moving the contents by it would displace them.
    generic->setMatrixToWorld(structure->matrixToWorld(), false);
    generic->setIdentifier(identifier);
    generic->meshes() = std::move(structure->meshes());
    generic->pointClouds() = std::move(structure->pointClouds());
    generic->keypoints() = std::move(structure->keypoints());
    generic->splines() = std::move(structure->splines());
    generic->images() = std::move(structure->images());
    generic->planes() = std::move(structure->planes());
    generic->graphs() = std::move(structure->graphs());
    generic->deformations() = std::move(structure->deformations());
    generic->attributes() = structure->attributes();
    addAnatomicalStructure(identifier, std::move(generic));
    return true;
}

std::unique_ptr<AnatomicalStructure> GenericASC::takeAnatomicalStructure(AnatomicalStructure* structure)
{
    auto it = std::find_if(m_structures.begin(), m_structures.end(),
                           [structure](const SynchronizedAnatomicalStructure& s) { return s.structure.get() == structure; });
    if (it == m_structures.end())
        return nullptr;
    // Ownership leaves the entry before erase(), which would otherwise destroy the structure. The
    // listeners get a structure that is still alive but no longer in the list.
    std::unique_ptr<AnatomicalStructure> taken = std::move(it->structure);
    m_structures.erase(it);
    anatomicalStructureRemoved.emitSignal(taken.get());
    return taken;
}

// Example with translations: the collection goes from x = 10 to x = 20 and a structure stands at
// 15, local 5. With moveStructures it lands at 25 and keeps local 5; without, it stays at 15 and
// its local x becomes -5.
void GenericASC::setMatrix(const Eigen::Matrix4d& matrix, bool moveStructures)
{
    {
        // One announcement of each kind for the whole move, after every structure has moved.
        SignalBlocker blockTransformation(signalTransformationChanged);
        // The blockers cover only the collection's own two signals, and the inner scope must end
        // before the emits below, or those would be blocked as well.
        SignalBlocker blockMatrix(matrixChanged);
        // This call and the next name their base class on purpose: the overrides here lead back to
        // this method and would recurse without end.
        Data::setMatrix(matrix);
        AnatomicalStructure::setMatrixToWorld(matrix, moveStructures);
        for (SynchronizedAnatomicalStructure& entry : m_structures)
        {
            // Built from the stored local matrix rather than from the structure's current one, so
            // repeated moves do not accumulate rounding errors in the relative place.
            if (moveStructures)
                entry.structure->setMatrixToWorld(matrix * entry.localMatrix, true);
            else
                entry.localMatrix = relativeTo(matrix, *entry.structure);
        }
    }
    matrixChanged.emitSignal();
    signalTransformationChanged.emitSignal(this);
}

void GenericASC::setMatrix(const Eigen::Matrix4d& matrix)
{
    setMatrix(matrix, true);
}

void GenericASC::setMatrixToWorld(const Eigen::Matrix4d& matrix, bool moveStructures)
{
    setMatrix(matrix, moveStructures);
}

std::unique_ptr<AnatomicalStructure> GenericASC::construct() const
{
    return std::make_unique<GenericASC>(false);
}

// The structures go through the two-argument addAnatomicalStructure(), which keeps their type; the
// one-argument overload would turn other types into generic ones. Local matrices are not copied
// but worked out again as each clone is added.
std::unique_ptr<AnatomicalStructure> GenericASC::cloneImpl() const
{
    std::unique_ptr<AnatomicalStructure> copy = AnatomicalStructure::cloneImpl();
    // The cast needs the base clone to be a GenericASC, the type that construct() makes; a derived
    // class with its own construct() must keep to that.
    auto& clone = static_cast<GenericASC&>(*copy);
    clone.AnatomicalStructure::setMatrixToWorld(matrixToWorld(), true);
    for (const SynchronizedAnatomicalStructure& entry : m_structures)
        clone.addAnatomicalStructure(entry.structure->identifier(), entry.structure->cloneImpl());
    clone.components().assign(components());
    clone.unreadElements() = unreadElements();
    return copy;
}
}    // namespace Revududu
