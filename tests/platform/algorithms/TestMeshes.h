#pragma once

#include "platform/data/Mesh.h"

#include <Eigen/Core>

#include <functional>

// Closed test surfaces with known geometry, centred on the origin (mm), outward-facing.
namespace Revududu::TestMeshes
{
/// A sphere refined from an icosahedron: 10·4^k + 2 vertices on the sphere of that radius.
Mesh icosphere(double radius, int subdivisions);

/// A torus around the z axis: a tube of radius `minor` whose centre circle has radius `major`.
Mesh torus(double major, double minor, int majorSegments, int minorSegments);

/// A closed surface without any symmetry: an ellipsoid of semi-axes 30, 22 and 16 mm with two
/// bumps of different size and a dent, as a latitude–longitude net of `rings` × `segments`
/// vertices plus two poles.
Mesh asymmetricBlob(int rings, int segments);

/// The largest distance, over points sampled densely on every face, from the mesh to the
/// surface whose signed distance is `exact`: how far the tessellation strays from the shape.
double tessellationError(const Mesh& mesh, const std::function<double(const Eigen::Vector3d&)>& exact);
}    // namespace Revududu::TestMeshes
