#pragma once

#include "platform/display/ProjectionRasterCpu.h"

#include <optional>
#include <vector>

namespace Revududu
{
/// The projective renderers of ProjectionRasterCpu on OpenGL, with the host's projection
/// programs (ProjectionShaderRepository): the same answers, rasterised by the driver into a
/// float target of the frame's size and read back. None without OpenGL on the calling thread
/// or when a program or a pass fails; callers then take the CPU.
namespace ProjectionRasterGl
{
std::optional<std::vector<float>> pathLengths(const ProjectedTriangles& triangles, const FrameProjection& frame);
/// The path lengths drawn with another fragment stage (a resource path) in place of the host's
/// mesh pass, after the host's "Projection.vert" and "ProjectionFacing.geom".
std::optional<std::vector<float>> pathLengthsWith(const std::string& fragmentShader,
                                                  const ProjectedTriangles& triangles, const FrameProjection& frame);
std::optional<std::vector<float>> silhouette(const ProjectedTriangles& triangles, const FrameProjection& frame,
                                             double width);
std::optional<std::vector<float>> lines(const std::vector<ProjectionRasterCpu::Segment>& segments,
                                        const FrameProjection& frame, double width);
std::optional<std::vector<float>> discs(const std::vector<Eigen::Vector3d>& points, const FrameProjection& frame,
                                        double diameter);
}    // namespace ProjectionRasterGl
}    // namespace Revududu
