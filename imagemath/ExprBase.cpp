#include "imagemath/ExprBase.h"

#include "imagemath/PolyBinaryExpr.h"

namespace Revududu::ImageMath
{
namespace
{
std::unique_ptr<ExprBase> combined(internal::PolyBinaryExpr::Operation operation, const ExprBase& self,
                                   std::shared_ptr<ExprBase> other)
{
    if (!other)
        return self.clone();
    return std::make_unique<internal::PolyBinaryExpr>(operation, std::shared_ptr<const ExprBase>(self.clone()),
                                                      std::move(other));
}
}    // namespace

std::unique_ptr<ExprBase> ExprBase::add(std::shared_ptr<ExprBase> other) const
{
    return combined(internal::PolyBinaryExpr::Operation::Add, *this, std::move(other));
}

std::unique_ptr<ExprBase> ExprBase::mult(std::shared_ptr<ExprBase> other) const
{
    return combined(internal::PolyBinaryExpr::Operation::Multiply, *this, std::move(other));
}
}    // namespace Revududu::ImageMath
