#pragma once

namespace Revududu
{
/// Whose gradient drives the demons force at a voxel: the first image's, the second image's
/// warped by the current field, or the mean of both (symmetric forces).
enum class DemonsForce : int
{
    FirstGradient = 0,
    SecondGradient = 1,
    Symmetric = 2,
};
}    // namespace Revududu
