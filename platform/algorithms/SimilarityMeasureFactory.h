#pragma once

#include "platform/algorithms/SimilarityMeasure.h"

#include <memory>

namespace Revududu
{
/// The similarity measures a parametric image registration can be given, by the host's codes.
class SimilarityMeasureFactory
{
public:
    enum Mode : int
    {
        NCC = 2,   ///< normalised cross-correlation over the whole overlap
        LNCC = 3,  ///< local normalised cross-correlation in Gaussian windows
        LC2 = 4,   ///< linear correlation of linear combination (intensity and gradient)
    };

    /// The measure of that code; null for a code without a measure.
    static std::unique_ptr<SimilarityMeasure> create(int mode);
};
}    // namespace Revududu
