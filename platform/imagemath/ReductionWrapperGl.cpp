#include "platform/imagemath/ReductionWrapperGl.h"

#include "platform/imagemath/GlExpressionSum.h"
#include "platform/imagemath/ReductionWrapperBase.h"

namespace Revududu::ImageMath::internal
{
namespace
{
// The fold steps are the plug-in's tags; the GPU adds, so it takes the tag whose text adds.
bool sums(const ImgOps::BinaryImgOpGl& op)
{
    return op.evalString("a", "b") == "(a)+(b)";
}
}    // namespace

bool ReductionWrapperGl::reduceGl(Eigen::VectorXd& result, std::vector<Eigen::Vector4i>*) const
{
    // The wrapper derives from both faces: a cross-cast reaches its operand and fold step.
    const auto* wrapper = dynamic_cast<const ReductionWrapperBase*>(this);
    return wrapper && sums(wrapper->op()) && GlExpressionSum::sum(wrapper->operand(), result);
}
}    // namespace Revududu::ImageMath::internal
