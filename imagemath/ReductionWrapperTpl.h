#pragma once

#include "imagemath/ArrayTypedImage.h"
#include "imagemath/ElementTypes.h"
#include "imagemath/ExprBaseTpl.h"
#include "imagemath/ImgOps.h"
#include "imagemath/ReductionLoop.h"
#include "platform/data/Selection.h"
#include "platform/image/VisitPixelType.h"
#include "platform/imagemath/GetVoidArrays.h"
#include "platform/imagemath/ReductionWrapperBase.h"
#include "platform/imagemath/ReductionWrapperGl.h"

#include <Eigen/Core>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace Revududu::ImageMath::internal
{
/// Folds the expression E over all voxels of its layout with Op, one value per channel. The
/// system sums (Op = ImgOps::add): entry c is the sum of channel c over every voxel, in
/// double precision. Not a node: the expression's sum() builds one for a single evaluation.
///
/// Two forms: the shared-image form (Typed false), over a tree of host images, and the typed
/// form (Typed true), over the tree's typed conversion. The shared form offers the tree to the
/// host's GPU reduction first; when it declines, it converts the tree to the element type of
/// the first image leaf whose type is known only at run time (else of the tree's own pixel
/// type) and sums the typed form on the CPU (see ReductionLoop.h). Results:
/// - a pixel type without CPU form: an empty vector, silently;
/// - no channels: an empty vector; no voxels: one 0.0 per channel;
/// - a tree that cannot be read on its own grid (an image of another pixel type than the one
///   chosen, or off the grid): an empty vector, with the engine's warning.
///
/// Compile once: the typed forms of a tree's shared wrapper (one typed loop per element type)
/// are instantiated where the wrapper's evaluation is; a library that sums a tree declares
/// `extern template class ReductionWrapperTpl<ImgOps::add, Tree>;` beside the tree and defines
/// it in one source file.
template <class Op, class E, bool Typed = false>
class ReductionWrapperTpl final : public ReductionWrapperBase, public ReductionWrapperGl
{
public:
    ReductionWrapperTpl(const E& operand, const Op& op, Selection selection)
        : ReductionWrapperBase(std::move(selection))
        , m_operand(operand)
        , m_op(op)
    {
    }

    const GlExprInterface& operand() const override { return m_operand; }
    GlExprInterface& operand() override { return m_operand; }
    const ImgOps::BinaryImgOpGl& op() const override { return m_op; }

    Eigen::VectorXd eval(std::vector<Eigen::Vector4i>* list) const override
    {
        if constexpr (Typed)
            return evalImplTypedImage(list);
        else
            return evalImplSharedImage(list);
    }

    /// GPU first, else the CPU sum of the typed form. A tree that the CPU path refuses (see
    /// readableForSum) is not offered to the GPU, so that the result does not depend on OpenGL.
    Eigen::VectorXd evalImplSharedImage(std::vector<Eigen::Vector4i>* list) const
        requires(!Typed)
    {
        Eigen::VectorXd result;
        const ImageDescriptor d = m_operand.imgDesc();
        const std::vector<const GlExprInterface*> leaves = getVoidArrays(m_operand);
        const PixelType type = leaves.empty() ? d.pixelType : leaves.front()->exprInterface().imgDesc().pixelType;
        if (readableForSum(d, leaves, type) && reduceGl(result, list))
            return result;
        visitPixelType(type, [&]<class T>() {
            const auto typed = m_operand.template convertToMemImgExpr<T>();
            const ReductionWrapperTpl<Op, std::remove_const_t<decltype(typed)>, true> typedWrapper(typed, m_op,
                                                                                                    Selection());
            result = typedWrapper.template evalImplTypedImage<unrollsVectorChannels<T>>(list);
            return true;
        });
        return result;
    }

    /// The CPU sum over the operand's own layout. VectorLoops: whether vectors and points have
    /// loops of their own (see unrollsVectorChannels).
    template <bool VectorLoops = true>
    Eigen::VectorXd evalImplTypedImage(std::vector<Eigen::Vector4i>*) const
        requires Typed
    {
        static_assert(std::is_same_v<Op, ImgOps::add>, "the CPU path sums");
        const ImageDescriptor d = m_operand.imgDesc();
        if (d.channels <= 0)
            return {};
        if (!m_operand.readableFor(d))
        {
            logRefusedAssignment();
            return {};
        }
        return sumTyped<VectorLoops>(m_operand, d);
    }

private:
    // Whether the CPU path reads the tree: its images are on the summed grid and hold the
    // element type of `type`, the first one's, in memory.
    bool readableForSum(const ImageDescriptor& d, const std::vector<const GlExprInterface*>& leaves,
                        PixelType type) const
        requires(!Typed)
    {
        const auto sameElementType = [&](const GlExprInterface* leaf) {
            return sameElementTypes(leaf->exprInterface().imgDesc().pixelType, type);
        };
        return m_operand.readableFor(d) && std::all_of(leaves.begin(), leaves.end(), sameElementType);
    }

    E m_operand;
    Op m_op;
};
}    // namespace Revududu::ImageMath::internal

namespace Revududu::ImageMath
{
template <class Derived>
Eigen::VectorXd ExprBaseTpl<Derived>::sum() const
{
    const internal::ReductionWrapperTpl<ImgOps::add, Derived> wrapper(derived(), ImgOps::add(), Selection());
    return wrapper.evalImplSharedImage(nullptr);
}
}    // namespace Revududu::ImageMath
