#pragma once

#include "platform/imagemath/ExprInterface.h"

namespace Revududu::ImageMath::internal
{
/// Kind base of image leaves (`Array`): how code that does not know a leaf's type recognises
/// one.
class ArrayBase : public ExprInterface
{
public:
    /// True for a leaf whose element type is its image's, known only when the tree is
    /// evaluated; false for a leaf of a fixed element type (a typed leaf over a memory image).
    virtual bool elementTypeDecidedAtRunTime() const = 0;
};
}    // namespace Revududu::ImageMath::internal
