#pragma once

#include "platform/imagemath/OneOperandGl.h"

#include <string>
#include <type_traits>
#include <utility>

namespace Revududu::ImageMath::internal
{
/// The host's GPU face of cast nodes, which convert their operand's value to another element
/// type: the operand's text inside a GLSL constructor of the cast type, "float(x)" for one
/// channel and "vecN(x)" for N channels (a vector constructor converts every component; a
/// scalar one would keep only the first). Names, declarations and uploads are the operand's
/// (see OneOperandGl).
///
/// The GPU evaluator computes in single precision, so only floating-point casts have a GPU
/// form; a double value is carried as a float there, like every other value.
class CastWrapperGl : public OneOperandGl
{
public:
    /// The GLSL scalar type a cast to T produces.
    template <class T>
        requires std::is_floating_point_v<T>
    static std::string castType()
    {
        return "float";
    }

    explicit CastWrapperGl(std::string castType)
        : m_castType(std::move(castType))
    {
    }

    std::string evalString(bool root) const override;

    const std::string& glslCastType() const { return m_castType; }

private:
    std::string m_castType;
};
}    // namespace Revududu::ImageMath::internal
