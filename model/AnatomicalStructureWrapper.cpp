/*
 * Guards access to a structure by tracking its destruction through a signal. Each constructor goes
 * through watch(), which sets pointer and validity together and connects the callback that clears
 * both; both access operators go through checked(), which tests that validity.
 */
#include "model/AnatomicalStructureWrapper.h"

#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureInvalidException.h"

#include <utility>

namespace Revududu
{
AnatomicalStructureWrapper::AnatomicalStructureWrapper(AnatomicalStructure* structure)
{
    watch(structure);
}

AnatomicalStructureWrapper::AnatomicalStructureWrapper(std::unique_ptr<AnatomicalStructure> structure)
{
    // Watching comes before the move, because structure.get() would be null afterwards.
    watch(structure.get());
    m_owner = std::move(structure);
}

AnatomicalStructureWrapper::AnatomicalStructureWrapper(const AnatomicalStructureWrapper& other)
    : Utils::NotCopyable()
    , SignalReceiver()
{
    // The callback captures the address of its own handle, so a copy must connect anew rather than
    // take over the other's connection.
    watch(other.m_structure);
    m_owner = other.m_owner;
}

// The last share destroys the structure here, while this handle's connection still stands:
// the handle sees the destruction like any other.
AnatomicalStructureWrapper::~AnatomicalStructureWrapper()
{
    m_owner.reset();
}

AnatomicalStructure* AnatomicalStructureWrapper::operator->()
{
    return checked();
}

const AnatomicalStructure* AnatomicalStructureWrapper::operator->() const
{
    return checked();
}

void AnatomicalStructureWrapper::watch(AnatomicalStructure* structure)
{
    m_structure = structure;
    m_valid = structure != nullptr;
    // A null structure has no signal to connect to; the handle just stays invalid.
    if (!structure)
        return;
    structure->aboutToBeDeleted.connect(this, [this] {
        m_valid = false;
        m_structure = nullptr;
    });
}

AnatomicalStructure* AnatomicalStructureWrapper::checked() const
{
    if (!m_valid)
        throw AnatomicalStructureInvalidException("AnatomicalStructure");
    return m_structure;
}
}    // namespace Revududu
