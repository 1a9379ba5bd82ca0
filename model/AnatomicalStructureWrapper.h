#pragma once

#include "platform/core/NotCopyable.h"
#include "platform/core/SignalReceiver.h"

#include <memory>

namespace Revududu
{
class AnatomicalStructure;

/// Safe access to a structure that someone else may destroy (a collection, another handle).
/// The handle either refers to a structure owned elsewhere or shares ownership of one; it learns
/// of the structure's destruction from the structure's aboutToBeDeleted signal and from then on
/// refuses access with AnatomicalStructureInvalidException instead of touching freed memory.
///
/// A handle never becomes valid again. A structure owned through handles lives until the last
/// handle sharing it is destroyed. Copies get their own connection and validity and share the
/// owner; assignment is not available.
///
/// No locks: the structure must be destroyed on the thread that uses the handle.
class AnatomicalStructureWrapper : public Utils::NotCopyable, public SignalReceiver
{
public:
    /// Refers to the structure without owning it; invalid from the start when it is null.
    explicit AnatomicalStructureWrapper(AnatomicalStructure* structure);
    /// Shares ownership of the structure with every copy of this handle.
    explicit AnatomicalStructureWrapper(std::unique_ptr<AnatomicalStructure> structure);
    /// Refers to the other's structure (invalid when that one is gone) and shares its owner.
    AnatomicalStructureWrapper(const AnatomicalStructureWrapper& other);
    AnatomicalStructureWrapper& operator=(const AnatomicalStructureWrapper&) = delete;
    /// Drops this handle's share; the last share destroys the structure.
    ~AnatomicalStructureWrapper() override;

    /// The structure; throws AnatomicalStructureInvalidException once it is gone.
    AnatomicalStructure* operator->();
    const AnatomicalStructure* operator->() const;
    /// Whether the structure may still be used.
    bool isValid() const { return m_valid; }

private:
    void watch(AnatomicalStructure* structure);
    AnatomicalStructure* checked() const;

    AnatomicalStructure* m_structure = nullptr;
    std::shared_ptr<AnatomicalStructure> m_owner;
    bool m_valid = false;
};
}    // namespace Revududu
