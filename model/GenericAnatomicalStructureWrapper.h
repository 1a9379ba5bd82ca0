#pragma once

#include "model/AnatomicalStructureWrapper.h"

#include <string>

namespace Revududu
{
class GenericAnatomicalStructure;

/// A handle that creates a new, empty generic structure (3-D, world coordinates) and owns it
/// with its copies, giving typed access to it. Once the structure is gone, access throws
/// AnatomicalStructureInvalidException as for every handle.
class GenericAnatomicalStructureWrapper : public AnatomicalStructureWrapper
{
public:
    /// A structure with the empty identifier.
    GenericAnatomicalStructureWrapper();
    explicit GenericAnatomicalStructureWrapper(const std::string& identifier);
    /// Shares the other's structure.
    GenericAnatomicalStructureWrapper(const GenericAnatomicalStructureWrapper& other) = default;
    ~GenericAnatomicalStructureWrapper() override;

    GenericAnatomicalStructure* operator->();
    const GenericAnatomicalStructure* operator->() const;
};
}    // namespace Revududu
