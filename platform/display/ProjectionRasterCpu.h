#pragma once

#include <Eigen/Core>

#include <utility>
#include <vector>

namespace Revududu
{
struct FrameProjection;
struct ProjectedTriangles;

/// The projective renderers on the CPU, by rays through the pixel centres: the reference of
/// the OpenGL renderers (ProjectionRasterGl) and the path taken without OpenGL. Each answers
/// one value per pixel, row by row (pixel (i, j) at j·width + i).
///
/// Coverage is 1 where a pixel centre lies inside what is drawn, else 0; widths and diameters
/// are in pixels. What lies behind a perspective source is not drawn.
namespace ProjectionRasterCpu
{
using Segment = std::pair<Eigen::Vector3d, Eigen::Vector3d>;

/// The length (mm) of each pixel's ray inside the closed mesh: the distances of the exits from
/// the ray's start minus those of the entries, exact up to rounding. The ray–triangle test is
/// watertight, and a ray through an edge or a vertex counts it in exactly one of the faces
/// that share it.
std::vector<float> pathLengths(const ProjectedTriangles& triangles, const FrameProjection& frame);
/// The silhouette edges (ProjectedTriangles::silhouetteEdges) widened to `width`.
std::vector<float> silhouette(const ProjectedTriangles& triangles, const FrameProjection& frame, double width);
/// Segments widened to `width`, each a rectangle reaching width/2 past its ends.
std::vector<float> lines(const std::vector<Segment>& segments, const FrameProjection& frame, double width);
/// Discs of that diameter around the projected points.
std::vector<float> discs(const std::vector<Eigen::Vector3d>& points, const FrameProjection& frame, double diameter);
}    // namespace ProjectionRasterCpu
}    // namespace Revududu
