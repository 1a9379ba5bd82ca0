/*
 * Adds a displacement, weighted on request, onto an accumulator image. The typed expression is
 * wrapped behind ExprBase so that a weight whose type is known only at run time can join it, and
 * the final eval writes the sum.
 */
#include "imagemath/DenseDeformationDisplacement.h"

namespace Revududu::ImageMath
{
template class internal::PolyWrapper<DenseDeformationDisplacement>;

DenseDeformationDisplacement denseDeformationDisplacement(const SharedImage& accumulator, const ScaledIso3& A,
                                                          const ScaledIso3& B, const ScaledIso3& S,
                                                          const SharedImage& field)
{
    auto same = [](const auto& leaf) { return leaf; };
    return internal::denseDeformationDisplacementOver(accumulator, A, B, S, field, same, same);
}

void accumulateDenseDeformation(SharedImage& accumulator, const ScaledIso3& A, const ScaledIso3& B,
                                const ScaledIso3& S, const SharedImage& field, const ExprBase* weight)
{
    std::shared_ptr<ExprBase> displacement =
        internal::makePolyWrapper(denseDeformationDisplacement(accumulator, A, B, S, field));
    // The tree takes a clone, so the caller keeps ownership of its weight.
    if (weight)
        displacement = displacement->mult(std::shared_ptr<ExprBase>(weight->clone()));
    // The old total joins after the weighting and is not scaled by it: 2 stored, displacement 3
    // and weight 0.5 give 3.5.
    const std::unique_ptr<ExprBase> sum = displacement->add(internal::makePolyWrapper(Array<SharedImage>(accumulator)));
    Array<SharedImage> target(accumulator);
    sum->eval(target);
}
}    // namespace Revududu::ImageMath
