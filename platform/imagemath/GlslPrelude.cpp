/*
 * Assembles, once, a GLSL text of replacement operators followed by macros that redirect the usual
 * names to them. comparisons(), powers() and maxima() each write a scalar form and then vector
 * forms for two to four components, with a float operand widened to the vector's type. The
 * function bodies call the built-ins of the same names, so make() must put the macros last; placed
 * earlier, they would turn those calls into calls of the replacements themselves.
 */
#include "platform/imagemath/GlslPrelude.h"

#include <fmt/format.h>

namespace Revududu::ImageMath::internal
{
namespace
{
constexpr const char* vectors[] = {"vec2", "vec3", "vec4"};

std::string comparisons()
{
    std::string text;
    for (const char* name : {"greaterThan", "lessThan", "lessThanEqual"})
    {
        // The built-in comparison functions take vectors only, so the float form needs the
        // operator itself. The string_view makes == compare characters, not pointers.
        const char* op = std::string_view(name) == "greaterThan" ? ">" : std::string_view(name) == "lessThan" ? "<" : "<=";
        text += fmt::format("float rivized_{0}(float a, float b) {{ return a {1} b ? 1.0 : 0.0; }}\n", name, op);
        // The built-in yields a bvec, which the vector constructor turns into 1.0 and 0.0:
        // greaterThan(vec2(1, 3), 2.0) becomes vec2(0, 1). Doubled braces are fmt's escape for
        // literal ones.
        for (const char* v : vectors)
            text += fmt::format("{1} rivized_{0}({1} a, {1} b) {{ return {1}({0}(a, b)); }}\n"
                                "{1} rivized_{0}({1} a, float b) {{ return {1}({0}(a, {1}(b))); }}\n"
                                "{1} rivized_{0}(float a, {1} b) {{ return {1}({0}({1}(a), b)); }}\n",
                                name, v);
    }
    return text;
}

// The order of the tests matters: y = 0 comes before the NaN test, so pow(NaN, 0) is 1, and zero
// comes before the negative bases, where −0 also lands. For a negative base the power of −x is
// taken and the sign restored: pow(−2, 3) is −pow(2, 3) = −8, and pow(−2, 0.5) is NaN.
std::string powers()
{
    // The C library's special cases, which GLSL leaves undefined: pow(x, 0) and pow(1, y) are
    // 1, NaN otherwise propagates, zeros and negative bases keep the sign of odd integral
    // exponents, a finite negative base with another exponent gives NaN. Floats of 2^24 and
    // beyond are even integers.
    std::string text = R"(float rivized_pow(float x, float y)
{
    if (y == 0.0 || x == 1.0)
        return 1.0;
    if (isnan(x) || isnan(y))
        return uintBitsToFloat(0x7fc00000u);
    bool oddInteger = abs(y) < 16777216.0 && y == floor(y) && mod(y, 2.0) == 1.0;
    if (x == 0.0)
        return y > 0.0 ? (oddInteger ? x : 0.0) : (oddInteger ? 1.0 / x : uintBitsToFloat(0x7f800000u));
    if (x < 0.0)
    {
        if (isinf(y))
            return x == -1.0 ? 1.0 : pow(-x, y);
        if (!isinf(x) && y != floor(y))
            return uintBitsToFloat(0x7fc00000u);
        return oddInteger ? -pow(-x, y) : pow(-x, y);
    }
    return pow(x, y);
}
)";
    // The scalar function branches on its operands, so the vector form calls it per component.
    for (int n = 2; n <= 4; ++n)
        text += fmt::format("{0} rivized_pow({0} x, {0} y) {{ {0} r; for (int i = 0; i < {1}; ++i) r[i] = "
                            "rivized_pow(x[i], y[i]); return r; }}\n"
                            "{0} rivized_pow({0} x, float y) {{ return rivized_pow(x, {0}(y)); }}\n"
                            "{0} rivized_pow(float x, {0} y) {{ return rivized_pow({0}(x), y); }}\n",
                            vectors[n - 2], n);
    return text;
}

std::string maxima()
{
    // A NaN on the left is kept explicitly: the driver may make the selection a max(), which
    // drops it.
    std::string text = "float rivized_max(float a, float b) { return isnan(a) ? a : a < b ? b : a; }\n";
    // With a bvec, mix() selects the second operand where true: max(vec2(1, NaN), vec2(3, 5))
    // gives (3, NaN), the outer mix() holding on to the NaN.
    for (const char* v : vectors)
        text += fmt::format("{0} rivized_max({0} a, {0} b) {{ return mix(mix(a, b, lessThan(a, b)), a, isnan(a)); }}\n"
                            "{0} rivized_max({0} a, float b) {{ return rivized_max(a, {0}(b)); }}\n"
                            "{0} rivized_max(float a, {0} b) {{ return rivized_max({0}(a), b); }}\n",
                            v);
    return text;
}

std::string make()
{
    return "// Operators as the engine's texts mean them.\n" + comparisons() + powers() + maxima() +
           "vec4 rivized_toVec4(float v) { return vec4(v); }\n"
           "vec4 rivized_toVec4(vec2 v) { return vec4(v, 0.0, 0.0); }\n"
           "vec4 rivized_toVec4(vec3 v) { return vec4(v, 0.0); }\n"
           "vec4 rivized_toVec4(vec4 v) { return v; }\n"
           "#define greaterThan rivized_greaterThan\n"
           "#define lessThan rivized_lessThan\n"
           "#define lessThanEqual rivized_lessThanEqual\n"
           "#define pow rivized_pow\n"
           "#define max rivized_max\n";
}
}    // namespace

const std::string& glslExpressionPrelude()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::string prelude = make();
    return prelude;
}
}    // namespace Revududu::ImageMath::internal
