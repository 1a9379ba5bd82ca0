#pragma once

namespace Revududu::ImageMath::internal
{
/// Root of the host's GPU face of reductions.
class ReductionWrapperGlBase
{
public:
    virtual ~ReductionWrapperGlBase() = default;

protected:
    ReductionWrapperGlBase() = default;
    ReductionWrapperGlBase(const ReductionWrapperGlBase&) = default;
    ReductionWrapperGlBase& operator=(const ReductionWrapperGlBase&) = default;
};
}    // namespace Revududu::ImageMath::internal
