#include "platform/core/Parameter.h"

namespace Revududu
{
template class Parameter<bool>;
template class Parameter<int>;
template class Parameter<double>;
template class Parameter<std::string>;
template class Parameter<Eigen::Vector4d>;
}    // namespace Revududu
