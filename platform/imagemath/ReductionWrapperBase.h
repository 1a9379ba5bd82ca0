#pragma once

#include "platform/data/Selection.h"
#include "platform/imagemath/BinaryImgOpGl.h"
#include "platform/imagemath/GlExprInterface.h"

#include <Eigen/Core>

#include <vector>

namespace Revududu::ImageMath::internal
{
/// Kind base of reductions, which fold an expression over all its voxels into one value per
/// channel (the system sums: ImgOps::add). The host's GPU reduction reaches the operand, the
/// fold step and the selection of frames through it.
///
/// The list of integer 4-vectors that the evaluation takes is passed on to the GPU reduction
/// only; the CPU path neither reads nor writes it, and may be given none.
class ReductionWrapperBase
{
public:
    virtual ~ReductionWrapperBase();

    /// The operand's GPU face.
    virtual const GlExprInterface& operand() const = 0;
    virtual GlExprInterface& operand() = 0;
    /// The fold step.
    virtual const ImgOps::BinaryImgOpGl& op() const = 0;
    /// One value per channel of the operand (see the wrapper).
    virtual Eigen::VectorXd eval(std::vector<Eigen::Vector4i>* list) const = 0;

    /// The frames to reduce over; expressions over single images are reduced over all their
    /// voxels whatever it says.
    const Selection& selection() const { return m_selection; }

protected:
    explicit ReductionWrapperBase(Selection selection)
        : m_selection(std::move(selection))
    {
    }
    ReductionWrapperBase(const ReductionWrapperBase&) = default;
    ReductionWrapperBase& operator=(const ReductionWrapperBase&) = default;

private:
    Selection m_selection;
};
}    // namespace Revududu::ImageMath::internal
