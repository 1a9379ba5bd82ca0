#include "platform/algo/AlgorithmFactory.h"

namespace Revududu
{
AlgorithmFactory::AlgorithmFactory(std::string name, bool isPublic)
    : m_name(std::move(name))
    , m_isPublic(isPublic)
{
}

AlgorithmFactory::~AlgorithmFactory() = default;
}    // namespace Revududu
