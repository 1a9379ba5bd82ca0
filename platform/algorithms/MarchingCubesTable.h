#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Revududu::MarchingCubesTable
{
// A cell's corner k lies at (k & 1, (k >> 1) & 1, (k >> 2) & 1). Edge 4·a + j runs along axis a
// (0 x, 1 y, 2 z) from corner edgeCorners[4·a + j][0] (its lower end) to [1].
extern const std::array<std::array<int, 2>, 12> edgeCorners;

/// The triangles of one case (bit k of the case set when corner k is inside the object), as
/// triples of cell edges; wound counter-clockwise seen from outside, so their normals point
/// away from the object.
///
/// Every one of the 256 cases is listed on its own (no complementary symmetry). The table is
/// derived from one rule per cell face: a face crossed four times (two inside corners opposite
/// each other) separates the inside corners. Neighbouring cells see a shared face alike, so the
/// surface has no cracks and every edge lies in exactly two triangles.
const std::vector<std::array<std::uint8_t, 3>>& triangles(int cubeCase);
}    // namespace Revududu::MarchingCubesTable
