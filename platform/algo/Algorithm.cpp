#include "platform/algo/Algorithm.h"

namespace Revududu
{
Algorithm::~Algorithm() = default;
}
