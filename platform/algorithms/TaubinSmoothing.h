#pragma once

namespace Revududu
{
class Mesh;

/// Smooths a triangle mesh in place by Taubin's λ/μ method: each iteration moves every vertex
/// a fraction λ = 0.5 towards the mean of its edge neighbours, then a fraction μ = −0.53
/// (away), which removes noise without the shrinking of plain Laplacian smoothing. Vertices
/// without neighbours stay. Zero or fewer iterations change nothing.
void smoothTaubin(Mesh& mesh, int iterations);
}    // namespace Revududu
