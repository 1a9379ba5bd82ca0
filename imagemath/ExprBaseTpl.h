#pragma once

#include <Eigen/Core>

namespace Revududu::ImageMath
{
/// Builder base of every expression node, over the node's own type: the vocabulary that works
/// on any node. Empty and without virtual functions, so it adds nothing to a node.
template <class Derived>
class ExprBaseTpl
{
public:
    const Derived& derived() const { return static_cast<const Derived&>(*this); }
    Derived& derived() { return static_cast<Derived&>(*this); }

    /// The view of the first N channels (defined in imagemath/ChannelSwizzleViewTpl.h, which
    /// a caller of head() includes).
    template <unsigned long N>
    auto head() const;

    /// The sum of the expression over all voxels of its image, one value per channel (defined
    /// in imagemath/ReductionWrapperTpl.h, which a caller of sum() includes).
    Eigen::VectorXd sum() const;

protected:
    ExprBaseTpl() = default;
    ExprBaseTpl(const ExprBaseTpl&) = default;
    ExprBaseTpl& operator=(const ExprBaseTpl&) = default;
    ~ExprBaseTpl() = default;
};
}    // namespace Revududu::ImageMath
