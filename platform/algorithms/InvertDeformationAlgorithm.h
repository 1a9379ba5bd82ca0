#pragma once

#include "platform/algo/Algorithm.h"
#include "platform/core/Parameter.h"
#include "platform/image/GlDenseDeformation.h"

#include <memory>

namespace Revududu
{
class SharedImageSet;

/// Inverts a dense deformation: for a field u (x → x + u(x)) it computes the field v with
/// x + v(x) + u(x + v(x)) = x, so that following v and then u leaves every point where it was.
///
/// Each voxel centre x of the result is solved on its own for the root of v + u(x + v), by
/// Newton steps on the Jacobian I + ∇u halved until the residual drops, starting from v = −u(x),
/// with u sampled trilinearly (clamped to the field's grid, as GlDenseDeformation samples it),
/// until the residual |u(x + v) + v| is below "tolerance" (mm) or "maxIterations" steps are done.
/// This converges wherever the field does not fold space, also where it stretches space so much
/// that the plain iteration v ← −u(x + v) would not (a derivative of u of 1 or more).
///
/// The input set's current image carries the field as its deformation (a GlDenseDeformation).
/// The result lies on the grid of the current image of `reference` when one is given, else on
/// the field's own grid; it holds three float channels in world mm. The sets are not owned and
/// must outlive compute().
class InvertDeformationAlgorithm : public Algorithm
{
public:
    explicit InvertDeformationAlgorithm(const SharedImageSet& input, SharedImageSet* reference = nullptr);
    ~InvertDeformationAlgorithm() override;

    /// Status Success with an inverse, or Error (logged) when the input carries no dense field
    /// with a memory copy of three channels. A voxel that has not converged within the steps
    /// keeps its last estimate; the result is still given, with a warning that names the largest
    /// residual, how many voxels did not converge and the box of their centres.
    void compute() override;
    /// The inverse of the last compute(), handed over to the caller; null before, after a
    /// failure or once taken.
    std::unique_ptr<GlDenseDeformation> inverseDeformation();
    /// The largest residual |u(x + v(x)) + v(x)| over the result's voxels (mm).
    double largestResidual() const { return m_largestResidual; }

    Parameter<int> maxIterations{"maxIterations", 50, this};
    Parameter<double> tolerance{"tolerance", 1e-4, this};

private:
    const SharedImageSet& m_input;
    SharedImageSet* m_reference;
    std::unique_ptr<GlDenseDeformation> m_inverse;
    double m_largestResidual = 0.0;
};
}    // namespace Revududu
