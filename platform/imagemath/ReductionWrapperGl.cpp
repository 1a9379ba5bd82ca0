#include "platform/imagemath/ReductionWrapperGl.h"

namespace Revududu::ImageMath::internal
{
bool ReductionWrapperGl::reduceGl(Eigen::VectorXd&, std::vector<Eigen::Vector4i>*) const
{
    return false;
}
}    // namespace Revududu::ImageMath::internal
