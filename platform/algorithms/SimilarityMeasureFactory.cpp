/*
 * Turns a numeric mode code into a newly allocated similarity measure that the caller owns. A code
 * outside the three cases, such as 0 or 5, gives null, so test the result before use.
 */
#include "platform/algorithms/SimilarityMeasureFactory.h"

#include "platform/algorithms/LinearCorrelationOfLinearCombination.h"
#include "platform/algorithms/LocalNormalizedCrossCorrelation.h"
#include "platform/algorithms/NormalizedCrossCorrelation.h"

namespace Revududu
{
std::unique_ptr<SimilarityMeasure> SimilarityMeasureFactory::create(int mode)
{
    switch (mode)
    {
    case NCC: return std::make_unique<NormalizedCrossCorrelation>();
    case LNCC: return std::make_unique<LocalNormalizedCrossCorrelation>();
    case LC2: return std::make_unique<LinearCorrelationOfLinearCombination>();
    default: return nullptr;
    }
}
}    // namespace Revududu
