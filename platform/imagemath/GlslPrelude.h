#pragma once

#include <string>

namespace Revududu::ImageMath::internal
{
/// GLSL that the host's evaluator puts before an expression's text, so that the texts of the
/// engine's operators compile for every mix of float and vector operands and give the CPU
/// path's values:
/// - greaterThan, lessThan and lessThanEqual return numbers (1.0 or 0.0 per component, a float
///   for two floats) instead of booleans, also between a vector and a float;
/// - pow follows the C library (a negative base with an integral exponent has the exponent's
///   sign rule; with another exponent it is NaN; pow(0, y) is 0, 1 or infinity), also between
///   a vector and a float;
/// - max(a, b) is b where a < b, else a (a NaN on the left is kept, one on the right dropped),
///   also for a float and a vector.
/// The names stay as the texts write them: the prelude defines functions of its own and maps
/// the names onto them with the preprocessor, which GLSL allows where it forbids overloading
/// its built-in functions. Text after the prelude therefore sees these meanings too.
/// It also defines rivized_toVec4(v) for float, vec2, vec3 and vec4: v in four components, a
/// float repeated, missing components 0.
const std::string& glslExpressionPrelude();
}    // namespace Revududu::ImageMath::internal
