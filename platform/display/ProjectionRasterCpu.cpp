/*
 * Rasterises on the CPU into one value per pixel, row by row, with pixel centres at whole
 * coordinates. pathLengths() sends rays through the pixels near each triangle and adds up signed
 * hit distances, so that the entries and exits of a closed mesh leave the length inside it.
 * silhouette() hands its edges to lines(), which, like discs(), projects points and marks pixels
 * as 0 or 1. These three take width and diameter in pixels.
 */
#include "platform/display/ProjectionRasterCpu.h"

#include "platform/display/FrameProjection.h"
#include "platform/display/ProjectedTriangles.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace Revududu::ProjectionRasterCpu
{
namespace
{
// A pixel's ray with the values signedHit() needs for each triangle: kz is the ray's main axis, kx
// and ky are the other two, and sx, sy and sz hold the shear and the scale.
struct Ray
{
    Eigen::Vector3d origin;
    Eigen::Vector3d direction;
    // The shear that takes the ray onto the z axis (Woop, Benthin and Wald, 2013).
    int kx = 0;
    int ky = 1;
    int kz = 2;
    double sx = 0.0;
    double sy = 0.0;
    double sz = 1.0;
    bool fromSource = false;
};

Ray makeRay(const FrameProjection& frame, double u, double v)
{
    Ray r;
    frame.ray(u, v, r.origin, r.direction);
    r.fromSource = frame.perspective();
    // Taking the axis with the largest component keeps the divisions below away from 0 and the
    // shear factors within −1 to 1.
    r.direction.cwiseAbs().maxCoeff(&r.kz);
    r.kx = (r.kz + 1) % 3;
    r.ky = (r.kx + 1) % 3;
    // Looking along a negative axis mirrors the other two, so they are swapped to keep the
    // winding. Direction (0.6, 0, −0.8) gives kz = 2, kx = 1 and ky = 0, then sy = −0.75 and sz =
    // −1.25.
    if (r.direction[r.kz] < 0.0)
        std::swap(r.kx, r.ky);
    r.sx = r.direction[r.kx] / r.direction[r.kz];
    r.sy = r.direction[r.ky] / r.direction[r.kz];
    r.sz = 1.0 / r.direction[r.kz];
    return r;
}

/// Whether a ray lying on an edge line counts the edge in this face: the top-left rule on the
/// edge as seen along the ray, with the face's orientation taken out, so that of two faces on
/// either side of the edge exactly one counts it.
bool ownsEdge(const Eigen::Vector2d& from, const Eigen::Vector2d& to, double orientation)
{
    // Two faces folded onto the same side of an edge get the same e, so either both count it or
    // neither does, and entry and exit stay paired.
    const Eigen::Vector2d e = (to - from) * orientation;
    return e.y() > 0.0 || (e.y() == 0.0 && e.x() < 0.0);
}

/// The signed distance of the hit along the ray: negative where the ray enters (the face turns
/// its front to the ray's start), positive where it leaves; none for a miss.
std::optional<double> signedHit(const Ray& r, const Eigen::Vector3d& a3, const Eigen::Vector3d& b3,
                                const Eigen::Vector3d& c3)
{
    const Eigen::Vector3d A = a3 - r.origin;
    const Eigen::Vector3d B = b3 - r.origin;
    const Eigen::Vector3d C = c3 - r.origin;
    // After the shear the ray sits at the 2-D origin, so what remains is to test whether the
    // origin lies in the triangle.
    const Eigen::Vector2d a(A[r.kx] - r.sx * A[r.kz], A[r.ky] - r.sy * A[r.kz]);
    const Eigen::Vector2d b(B[r.kx] - r.sx * B[r.kz], B[r.ky] - r.sy * B[r.kz]);
    const Eigen::Vector2d c(C[r.kx] - r.sx * C[r.kz], C[r.ky] - r.sy * C[r.kz]);
    const double U = c.x() * b.y() - c.y() * b.x();
    const double V = a.x() * c.y() - a.y() * c.x();
    const double W = b.x() * a.y() - b.y() * a.x();
    // Mixed signs put the origin outside; a single sign is a hit for either winding.
    if ((U < 0.0 || V < 0.0 || W < 0.0) && (U > 0.0 || V > 0.0 || W > 0.0))
        return std::nullopt;
    const double det = U + V + W;
    if (det == 0.0)
        return std::nullopt;
    const double orientation = det > 0.0 ? 1.0 : -1.0;
    if ((U == 0.0 && !ownsEdge(b, c, orientation)) || (V == 0.0 && !ownsEdge(c, a, orientation)) ||
        (W == 0.0 && !ownsEdge(a, b, orientation)))
        return std::nullopt;
    // U, V and W weight the corners' depths: −1, −1 and −2 with depths 8, 8 and 12 and sz = 1 give
    // −40 / −4 = 10.
    const double t = (U * r.sz * A[r.kz] + V * r.sz * B[r.kz] + W * r.sz * C[r.kz]) / det;
    // A perspective ray starts at the source: nothing behind it is crossed.
    if (r.fromSource && t < 0.0)
        return std::nullopt;
    const Eigen::Vector3d normal = (b3 - a3).cross(c3 - a3);
    // A parallel ray may start inside the mesh: an entry at −5 adds 5 and an exit at 15 adds 15,
    // together the full 20.
    return normal.dot(r.direction) < 0.0 ? -t : t;
}

struct PixelBox
{
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
};

/// The pixels whose centres may lie within `margin` of the projected points; the whole frame
/// when a point lies behind the source.
PixelBox boxAround(const std::vector<Eigen::Vector3d>& points, const FrameProjection& frame, double margin)
{
    Eigen::Vector2d lo = Eigen::Vector2d::Constant(std::numeric_limits<double>::infinity());
    Eigen::Vector2d hi = -lo;
    for (const Eigen::Vector3d& p : points)
    {
        const auto q = frame.project(p);
        if (!q)
            return {0, 0, frame.width - 1, frame.height - 1};
        lo = lo.cwiseMin(*q);
        hi = hi.cwiseMax(*q);
    }
    PixelBox box;
    // A box wholly off the frame ends before it starts, so the loops over it do nothing: hi.x() =
    // −5 with margin 1 gives x1 = −4 against x0 = 0.
    box.x0 = std::max(0, int(std::floor(lo.x() - margin)));
    box.y0 = std::max(0, int(std::floor(lo.y() - margin)));
    box.x1 = std::min(frame.width - 1, int(std::ceil(hi.x() + margin)));
    box.y1 = std::min(frame.height - 1, int(std::ceil(hi.y() + margin)));
    return box;
}

void coverSegment(const Eigen::Vector2d& p0, const Eigen::Vector2d& p1, double width, const FrameProjection& frame,
                  std::vector<float>& coverage)
{
    const double length = (p1 - p0).norm();
    if (!(length > 0.0) || !(width > 0.0))
        return;
    const Eigen::Vector2d along = (p1 - p0) / length;
    const Eigen::Vector2d across(-along.y(), along.x());
    const double h = 0.5 * width;
    const Eigen::Vector2d lo = p0.cwiseMin(p1).array() - h;
    const Eigen::Vector2d hi = p0.cwiseMax(p1).array() + h;
    const int x0 = std::max(0, int(std::floor(lo.x())));
    const int y0 = std::max(0, int(std::floor(lo.y())));
    const int x1 = std::min(frame.width - 1, int(std::ceil(hi.x())));
    const int y1 = std::min(frame.height - 1, int(std::ceil(hi.y())));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const Eigen::Vector2d d = Eigen::Vector2d(x, y) - p0;
            const double s = d.dot(along);
            // Both ends reach h past the points, so joined segments overlap at bends. From (2, 5)
            // to (6, 5) with width 2, h is 1 and the pixels from x 1 to 7 and y 4 to 6 are
            // covered.
            if (s >= -h && s <= length + h && std::abs(d.dot(across)) <= h)
                coverage[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = 1.0f;
        }
}
}    // namespace

std::vector<float> pathLengths(const ProjectedTriangles& triangles, const FrameProjection& frame)
{
    const std::size_t w = std::size_t(std::max(frame.width, 0));
    const std::size_t h = std::size_t(std::max(frame.height, 0));
    // The sums stay in double because large distances of opposite sign cancel: −1000 and 1020
    // leave 20.
    std::vector<double> sums(w * h, 0.0);
    std::vector<std::optional<Ray>> rays(w * h);
    for (const ProjectedTriangles::Face& f : triangles.faces)
    {
        const Eigen::Vector3d& a = triangles.vertices[f[0]];
        const Eigen::Vector3d& b = triangles.vertices[f[1]];
        const Eigen::Vector3d& c = triangles.vertices[f[2]];
        const PixelBox box = boxAround({a, b, c}, frame, 1.0);
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x)
            {
                const std::size_t i = std::size_t(y) * w + std::size_t(x);
                if (!rays[i])
                    rays[i] = makeRay(frame, x, y);
                if (const auto t = signedHit(*rays[i], a, b, c))
                    sums[i] += *t;
            }
    }
    return std::vector<float>(sums.begin(), sums.end());
}

std::vector<float> silhouette(const ProjectedTriangles& triangles, const FrameProjection& frame, double width)
{
    std::vector<Segment> segments;
    for (const auto& [a, b] : triangles.silhouetteEdges(frame))
        segments.emplace_back(triangles.vertices[a], triangles.vertices[b]);
    return lines(segments, frame, width);
}

std::vector<float> lines(const std::vector<Segment>& segments, const FrameProjection& frame, double width)
{
    std::vector<float> coverage(std::size_t(std::max(frame.width, 0)) * std::size_t(std::max(frame.height, 0)), 0.0f);
    for (const auto& [from, to] : segments)
    {
        const auto p0 = frame.project(from);
        const auto p1 = frame.project(to);
        // A segment with an end that has no projection is left out whole. Overlaps stay at 1, so a
        // translucent line gets no stronger where its pieces meet.
        if (p0 && p1)
            coverSegment(*p0, *p1, width, frame, coverage);
    }
    return coverage;
}

std::vector<float> discs(const std::vector<Eigen::Vector3d>& points, const FrameProjection& frame, double diameter)
{
    std::vector<float> coverage(std::size_t(std::max(frame.width, 0)) * std::size_t(std::max(frame.height, 0)), 0.0f);
    const double r = 0.5 * diameter;
    for (const Eigen::Vector3d& point : points)
    {
        const auto p = frame.project(point);
        if (!p || !(r > 0.0))
            continue;
        const int x0 = std::max(0, int(std::floor(p->x() - r)));
        const int y0 = std::max(0, int(std::floor(p->y() - r)));
        const int x1 = std::min(frame.width - 1, int(std::ceil(p->x() + r)));
        const int y1 = std::min(frame.height - 1, int(std::ceil(p->y() + r)));
        // With diameter 3 at (10, 10), r * r is 2.25: pixel (11, 11) at squared distance 2 is
        // covered, (12, 10) at 4 is not.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if ((Eigen::Vector2d(x, y) - *p).squaredNorm() <= r * r)
                    coverage[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] = 1.0f;
    }
    return coverage;
}
}    // namespace Revududu::ProjectionRasterCpu
