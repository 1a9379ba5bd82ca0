#pragma once

#include "platform/imagemath/ReductionWrapperGlBase.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ImageMath::internal
{
/// The host's GPU face of reductions: the GPU evaluation of the wrapper's operand, folded over
/// all voxels. It holds no data and reads the wrapper through its ReductionWrapperBase.
class ReductionWrapperGl : public ReductionWrapperGlBase
{
public:
    /// Reduces the operand on the GPU into `result`, one value per channel; true when it did.
    /// When it declines, `result` is left as it was and the caller reduces on the CPU. Sums
    /// (the fold step ImgOps::add) are evaluated by GlExpressionSum, with its declines; other
    /// fold steps are declined. The list is not used.
    bool reduceGl(Eigen::VectorXd& result, std::vector<Eigen::Vector4i>* list) const;
};
}    // namespace Revududu::ImageMath::internal
