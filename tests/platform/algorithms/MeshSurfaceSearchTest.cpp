/*
 * Checks closest-point queries on triangle surfaces against a plain scan of the faces. The scan
 * and the search are compared by distance, and the scan itself leans on closestOnTriangle, so that
 * function is tested first on points worked out by hand; if it fails, the later comparisons mean
 * little. The surfaces then go from a smooth blob to a soup of triangles of very mixed size and
 * shape. Search bounds, a starting face, an empty surface and a query that is not a number are
 * covered along the way.
 */
#include "platform/algorithms/MeshSurfaceSearch.h"

#include "tests/platform/algorithms/TestMeshes.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <random>

using namespace Revududu;

namespace
{
// The nearest face by trying every face.
MeshSurfaceSearch::Hit bruteForce(const TriangleSurface& surface, const Eigen::Vector3d& p)
{
    // The scan relies on a default Hit having a distance that a real face can beat; with no faces
    // it is returned as it is.
    MeshSurfaceSearch::Hit best;
    for (std::size_t f = 0; f < surface.faces.size(); ++f)
    {
        const Mesh::Face& face = surface.faces[f];
        Eigen::Vector3d weights;
        const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle(
            p, surface.vertices[face[0]], surface.vertices[face[1]], surface.vertices[face[2]], weights);
        // The strict comparison keeps the lowest face index among ties, and a distance that is not
        // a number never replaces the best.
        if ((q - p).norm() < best.distance)
            best = {q, (q - p).norm(), int(f), weights};
    }
    return best;
}
}    // namespace

TEST(MeshSurfaceSearchTest, ClosestPointOfATriangleInEveryRegion)
{
    const Eigen::Vector3d a(0, 0, 0), b(4, 0, 0), c(0, 2, 0);
    struct Case
    {
        Eigen::Vector3d p;
        Eigen::Vector3d expected;
    };
    // For the last row, (3, 2) gives x + 2y = 7, which is 3 too many; going back 3/5 of the normal
    // (1, 2) lands on (2.4, 0.8).
    const Case cases[] = {
        {{1, 0.5, 3}, {1, 0.5, 0}},     // above the face
        {{-1, -1, 1}, {0, 0, 0}},       // beyond corner a
        {{6, -1, 0}, {4, 0, 0}},        // beyond corner b
        {{-1, 5, 0}, {0, 2, 0}},        // beyond corner c
        {{2, -3, 1}, {2, 0, 0}},        // beside edge ab
        {{-2, 1, 0}, {0, 1, 0}},        // beside edge ca
        {{3, 2, -1}, {2.4, 0.8, 0}},    // beside edge bc: the foot of (3, 2) on x + 2y = 4
    };
    for (const Case& test : cases)
    {
        Eigen::Vector3d weights;
        const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle(test.p, a, b, c, weights);
        // isApprox is relative to the size of the vectors, so it is of no use near the zero vector
        // expected for corner a; the absolute test covers that case.
        EXPECT_TRUE(q.isApprox(test.expected, 1e-12) || (q - test.expected).norm() < 1e-12) << test.p.transpose();
        EXPECT_NEAR(weights.sum(), 1.0, 1e-12);
        // The weights must follow the order in which the corners were passed, or they would
        // rebuild another point.
        EXPECT_TRUE((weights[0] * a + weights[1] * b + weights[2] * c - q).norm() < 1e-12);
    }

    // A triangle collapsed onto a line still answers with a point of it.
    Eigen::Vector3d weights;
    // The three corners lie on the x axis, so the triangle has no area and no normal to project
    // along.
    const Eigen::Vector3d q = MeshSurfaceSearch::closestOnTriangle({1, 1, 0}, a, b, {2, 0, 0}, weights);
    EXPECT_TRUE(q.isApprox(Eigen::Vector3d(1, 0, 0)));
}

TEST(MeshSurfaceSearchTest, MatchesTryingEveryFaceNearAndFar)
{
    Mesh blob = *Testing::asymmetricBlob(14, 24);
    blob.setMatrixToWorld((Eigen::Affine3d(Eigen::Translation3d(5, -2, 1)) *
                           Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()))
                              .matrix());
    const TriangleSurface surface = TriangleSurface::fromMesh(blob);
    const MeshSurfaceSearch search(surface);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-80.0, 80.0);
    std::normal_distribution<double> jitter(0.0, 0.5);
    // The face found for one query is handed to the next. Near and far points alternate, so the
    // passed face is often a poor start, and the answer must still be exact.
    int previous = -1;
    for (int i = 0; i < 400; ++i)
    {
        // Half the points far and anywhere, half just off the surface near a vertex.
        const Eigen::Vector3d p = i % 2 ? Eigen::Vector3d(coordinate(random), coordinate(random), coordinate(random))
                                        : Eigen::Vector3d(surface.vertices[std::size_t(i) % surface.vertices.size()] +
                                                          Eigen::Vector3d(jitter(random), jitter(random), jitter(random)));
        const MeshSurfaceSearch::Hit expected = bruteForce(surface, p);
        const MeshSurfaceSearch::Hit hit = search.closest(p, std::numeric_limits<double>::infinity(), previous);
        previous = hit.face;
        // Distances are compared, not face indices: a closest point on a shared edge or vertex
        // belongs to several faces at once.
        ASSERT_NEAR(hit.distance, expected.distance, 1e-12) << p.transpose();
        EXPECT_NEAR((hit.point - p).norm(), hit.distance, 1e-12);
    }
}

TEST(MeshSurfaceSearchTest, BoundedSearchAndEmptySurface)
{
    const MeshSurfaceSearch search(TriangleSurface::fromMesh(*Testing::icosphere(10.0, 2)));
    // The pole at z = 10 is 20 away, beyond the bound of 5. A miss is reported as face -1 with the
    // bound itself as the distance.
    const MeshSurfaceSearch::Hit far = search.closest({0, 0, 30}, 5.0);
    EXPECT_EQ(far.face, -1);
    EXPECT_EQ(far.distance, 5.0);
    const MeshSurfaceSearch::Hit near = search.closest({0, 0, 12}, 5.0);
    EXPECT_GE(near.face, 0);
    EXPECT_NEAR(near.distance, 2.0, 1e-9) << "the icosphere has a vertex at the pole";

    const MeshSurfaceSearch empty{TriangleSurface{}};
    EXPECT_EQ(empty.closest({0, 0, 0}).face, -1);
    EXPECT_EQ(search.closest({std::nan(""), 0, 0}).face, -1);
}

TEST(MeshSurfaceSearchTest, MatchesTryingEveryFaceOnAnIrregularSoup)
{
    // Triangles from a twentieth of a millimetre to 60 mm across, in all orientations, with
    // slivers and collapsed ones among them: large triangles amid small ones are what a search
    // that bounds triangles loosely gets wrong or slow.
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-40.0, 40.0);
    // Drawing the logarithm evenly gives small and large sizes equal weight: about half the sizes
    // fall below sqrt(0.05 * 60), or 1.7, where an even draw of the size would leave few small
    // ones.
    std::uniform_real_distribution<double> logSize(std::log(0.05), std::log(60.0));
    std::normal_distribution<double> direction(0.0, 1.0);
    TriangleSurface soup;
    for (std::uint32_t f = 0; f < 600; ++f)
    {
        const Eigen::Vector3d centre(coordinate(random), coordinate(random), coordinate(random));
        const double size = std::exp(logSize(random));
        const auto corner = [&] {
            return Eigen::Vector3d(centre + size * Eigen::Vector3d(direction(random), direction(random), direction(random)));
        };
        const Eigen::Vector3d a = corner(), b = corner();
        Eigen::Vector3d c = corner();
        // Multiples of 77 satisfy both tests and count as collapsed, because 7 is tried first. The
        // 600 triangles hold 86 collapsed ones and 47 slivers.
        if (f % 7 == 0)
            c = a + 0.3 * (b - a);    // collapsed onto its edge ab
        else if (f % 11 == 0)
            c = a + 0.6 * (b - a) + 1e-4 * (c - a);    // a sliver
        soup.vertices.insert(soup.vertices.end(), {a, b, c});
        // No vertex is shared: triangle f owns the three vertices just appended, so f = 2 uses 6,
        // 7 and 8.
        soup.faces.push_back({3 * f, 3 * f + 1, 3 * f + 2});
    }
    const MeshSurfaceSearch search(soup);

    std::uniform_real_distribution<double> wide(-120.0, 120.0);
    std::normal_distribution<double> jitter(0.0, 0.2);
    for (int i = 0; i < 600; ++i)
    {
        const Eigen::Vector3d p =
            i % 3 ? Eigen::Vector3d(wide(random), wide(random), wide(random))
                  : Eigen::Vector3d(soup.vertices[std::size_t(i) % soup.vertices.size()] +
                                    Eigen::Vector3d(jitter(random), jitter(random), jitter(random)));
        const MeshSurfaceSearch::Hit expected = bruteForce(soup, p);
        const MeshSurfaceSearch::Hit hit = search.closest(p);
        ASSERT_GE(hit.face, 0);
        ASSERT_NEAR(hit.distance, expected.distance, 1e-12) << p.transpose();
        const Mesh::Face& face = soup.faces[std::size_t(hit.face)];
        // The weights belong to the corners in the order of the face's indices, so hit.face and
        // hit.barycentric together must give hit.point again.
        const Eigen::Vector3d onFace = hit.barycentric[0] * soup.vertices[face[0]] +
                                       hit.barycentric[1] * soup.vertices[face[1]] +
                                       hit.barycentric[2] * soup.vertices[face[2]];
        EXPECT_LT((onFace - hit.point).norm(), 1e-9);
        EXPECT_NEAR((hit.point - p).norm(), hit.distance, 1e-12);

        // A bound below the true distance finds nothing; one above finds the same distance.
        const MeshSurfaceSearch::Hit within = search.closest(p, expected.distance * 1.01 + 1e-9);
        // The 1e-9 added to this bound keeps it above the true distance when that is almost zero
        // and one per cent of it is next to nothing.
        EXPECT_NEAR(within.distance, expected.distance, 1e-12);
        const MeshSurfaceSearch::Hit beyond = search.closest(p, expected.distance * 0.99);
        EXPECT_EQ(beyond.face, -1);
    }
}
