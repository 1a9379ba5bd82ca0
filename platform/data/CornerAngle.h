#pragma once

#include <cmath>
#include <numbers>

namespace Revududu
{
namespace CornerAngleDetail
{
// atan(t) for |t| ≤ 0.66: Moshier's rational approximation (Cephes), whose relative error stays
// below 2·10⁻¹⁶ on that range.
inline double smallArctangent(double t)
{
    const double z = t * t;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z
                      - 1.228866684490136173410e2) * z
                     - 6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z
                      + 4.853903996359136964868e2) * z
                     + 1.945506571482613964425e2;
    return t + t * z * p / q;
}
}    // namespace CornerAngleDetail

/// The angle in [0, π] between two vectors, from the length of their cross product (≥ 0) and
/// their dot product: std::atan2(crossLength, dot) to within a few units in the last place, at
/// a fraction of its cost; 0 for a zero vector. Vertex normals weighted by corner angle take
/// one per face corner, so it lives here to be inlined into their loop.
inline double cornerAngle(double crossLength, double dot)
{
    // π/2 and π/4 split into a double and the rounding error of that double, so that adding
    // the small arctangent keeps the last bits.
    constexpr double halfPiLow = 6.123233995736765886130e-17;
    constexpr double tanThreeEighthsPi = 2.41421356237309504880;
    const double adjacent = std::abs(dot);
    // Reduced to an arctangent of at most 0.66 around 0, π/4 or π/2. Every candidate is worked
    // out first and then chosen, one plain choice at a time: the directions of a mesh's corners
    // would keep mispredicting branches, and a loop of such choices runs in vector registers
    // (arithmetic inside a choice would count as a branch that may trap). Steep corners are
    // diagonal ones too, and the steep choice comes last.
    const bool diagonal = crossLength > 0.66 * adjacent;
    const bool steep = crossLength > tanThreeEighthsPi * adjacent;
    const double difference = crossLength - adjacent;
    const double sum = crossLength + adjacent;
    double numerator = diagonal ? difference : crossLength;
    double denominator = diagonal ? sum : adjacent;
    double base = diagonal ? std::numbers::pi / 4 : 0.0;
    double baseLow = diagonal ? 0.5 * halfPiLow : 0.0;
    numerator = steep ? -adjacent : numerator;
    denominator = steep ? crossLength : denominator;
    base = steep ? std::numbers::pi / 2 : base;
    baseLow = steep ? halfPiLow : baseLow;
    const double angle = base + (CornerAngleDetail::smallArctangent(numerator / denominator) + baseLow);
    const double supplement = std::numbers::pi - angle;
    const double folded = dot < 0.0 ? supplement : angle;
    // Parallel vectors, or a zero one: the arctangent above was of nothing and is dropped here.
    const double parallel = dot < 0.0 ? std::numbers::pi : 0.0;
    return crossLength > 0.0 ? folded : parallel;
}
}    // namespace Revududu
