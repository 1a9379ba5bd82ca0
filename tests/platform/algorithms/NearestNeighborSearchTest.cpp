/*
 * Compares a nearest-neighbour index with brute force and pins down its answers in corner cases.
 * An index is built from points and a matrix that maps them, then queried for lists of k
 * neighbours or for a single nearest one; the two kinds of query must agree even among ties.
 * Queries that are not finite still get valid indices, while an empty index or a request for zero
 * neighbours is refused. The order that sorts points by locality is tested apart from the index.
 */
#include "platform/algorithms/NearestNeighborSearch.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace Revududu;

namespace
{
// The fixed seed makes the points repeatable; they fill a cube from -extent to extent on each
// axis.
std::vector<Eigen::Vector3d> randomPoints(int n, unsigned seed, double extent)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(-extent, extent);
    std::vector<Eigen::Vector3d> points;
    for (int k = 0; k < n; ++k)
        points.emplace_back(unit(engine), unit(engine), unit(engine));
    return points;
}
}    // namespace

TEST(NearestNeighborSearchTest, FindsTheExactNeighboursOfABruteForceSearchWithAnyThreadCount)
{
    const auto points = randomPoints(3000, 1, 50.0);
    // The queries reach out to 60 while the points stop at 50, so some queries lie outside the
    // cloud.
    const auto queries = randomPoints(6000, 2, 60.0);
    NearestNeighborSearch search;
    ASSERT_TRUE(search.buildIndex(points, Eigen::Matrix4d::Identity()));

    std::vector<std::vector<int>> found;
    std::vector<std::vector<double>> distances;
    ASSERT_TRUE(search.findNearestNeighbors(queries, 3, found, {&distances}));
    ASSERT_EQ(found.size(), queries.size());
    for (std::size_t j = 0; j < queries.size(); ++j)
    {
        std::vector<double> all;
        for (const Eigen::Vector3d& p : points)
            all.push_back((p - queries[j]).norm());
        // A copy is sorted because the found indices are still looked up in the unsorted list.
        // Only the first three places are put in order.
        std::vector<double> sorted = all;
        std::partial_sort(sorted.begin(), sorted.begin() + 3, sorted.end());
        ASSERT_EQ(found[j].size(), 3u);
        for (int h = 0; h < 3; ++h)
        {
            // Comparing distances lets tied points stand in for each other. Equality can be exact
            // because both sides come from the same computed list; the distances the search
            // reports may round differently and get a tolerance.
            EXPECT_EQ(all[std::size_t(found[j][std::size_t(h)])], sorted[std::size_t(h)]);
            EXPECT_NEAR(distances[j][std::size_t(h)], sorted[std::size_t(h)], 1e-12);
        }
    }

    // The thread count is put back after the run with one thread, so that later tests are not
    // slowed or changed by it.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<std::vector<int>> single;
    search.findNearestNeighbors(queries, 3, single, {});
    omp_set_num_threads(threads);
    EXPECT_EQ(single, found);
}

TEST(NearestNeighborSearchTest, IndexesMappedPointsAndAlwaysAnswersWithValidIndices)
{
    const std::vector<Eigen::Vector3d> points = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    Eigen::Matrix4d shift = Eigen::Matrix4d::Identity();
    shift(2, 3) = 100.0;
    NearestNeighborSearch search;
    ASSERT_TRUE(search.buildIndex(points, shift));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Eigen::Vector3d> queries = {{9, 1, 100}, {nan, 0, 0}, {0, inf, 0}, {1, 9, 0}};
    std::vector<std::vector<int>> found;
    std::vector<std::vector<double>> distances;
    ASSERT_TRUE(search.findNearestNeighbors(queries, 5, found, {&distances}));
    // The shift puts the points at z = 100, so the squared distances are 82, 2 and 162, which
    // gives the order 1, 0, 2. Five neighbours were asked for, but three points give a list of
    // three.
    EXPECT_EQ(found[0], (std::vector<int>{1, 0, 2}));
    for (std::size_t j = 1; j < 3; ++j)
    {
        // For a query with NaN or infinity no point is nearer than another; the answer is the
        // indices in order, with an infinite distance.
        EXPECT_EQ(found[j], (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(std::isinf(distances[j][0]));
    }
    EXPECT_EQ(found[3][0], 2);
    EXPECT_NEAR(distances[3][0], std::sqrt(2.0 + 100.0 * 100.0), 1e-9);

    NearestNeighborSearch empty;
    EXPECT_TRUE(empty.buildIndex({}, Eigen::Matrix4d::Identity()));
    EXPECT_FALSE(empty.findNearestNeighbors(queries, 1, found, {}));
    // Even a refused search resets the output to one empty list for each of the four queries, so
    // no earlier result is left behind.
    EXPECT_EQ(found, std::vector<std::vector<int>>(4));
    EXPECT_FALSE(search.findNearestNeighbors(queries, 0, found, {}));
    EXPECT_FALSE(empty.buildIndex({{0, nan, 0}}, Eigen::Matrix4d::Identity()));
}

TEST(NearestNeighborSearchTest, OneNearestAnswersAsTheFirstOfTheListsAlsoAmongTies)
{
    // A lattice queried at lattice points and midpoints: many points at the same distance.
    std::vector<Eigen::Vector3d> lattice;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            for (int z = 0; z < 12; ++z)
                lattice.emplace_back(2.0 * x, 2.0 * y, 2.0 * z);
    std::vector<Eigen::Vector3d> queries = randomPoints(3000, 3, 30.0);
    // z = 7 lies midway between the lattice layers at 6 and 8, so each of these queries has a tie.
    // At (1, 0, 7) four points are equally near, all at a distance of sqrt(2).
    for (int x = 0; x < 23; ++x)
        for (int y = 0; y < 23; y += 2)
            queries.emplace_back(double(x), double(y), 7.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    queries.emplace_back(nan, 0.0, 0.0);
    NearestNeighborSearch search;
    ASSERT_TRUE(search.buildIndex(lattice, Eigen::Matrix4d::Identity()));
    std::vector<std::vector<int>> lists;
    ASSERT_TRUE(search.findNearestNeighbors(queries, 1, lists, {}));
    // The index itself must match, not just the distance, so both ways of searching have to break
    // ties alike.
    for (std::size_t j = 0; j < queries.size(); ++j)
        ASSERT_EQ(search.nearest(queries[j]), lists[j][0]) << queries[j].transpose();
    EXPECT_EQ(search.nearest(queries.back()), 0) << "a query that is not finite still gets a valid index";
    EXPECT_EQ(NearestNeighborSearch().nearest(queries[0]), -1);
}

TEST(NearestNeighborSearchTest, TheLocalityOrderIsAPermutationThatKeepsNeighboursTogether)
{
    const auto points = randomPoints(5000, 4, 50.0);
    const std::vector<std::uint32_t> order = NearestNeighborSearch::localityOrder(points);
    std::vector<std::uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the order must read 0, 1, 2 and so on: no index missing and none twice.
    for (std::size_t j = 0; j < sorted.size(); ++j)
        ASSERT_EQ(sorted[j], j);
    double stepInOrder = 0.0;
    double stepAsGiven = 0.0;
    for (std::size_t j = 1; j < points.size(); ++j)
    {
        stepInOrder += (points[order[j]] - points[order[j - 1]]).norm();
        stepAsGiven += (points[j] - points[j - 1]).norm();
    }
    // Random points in a cube of side 100 are about 66 apart on average, so the mean step in
    // locality order has to stay below about 13.
    EXPECT_LT(stepInOrder, 0.2 * stepAsGiven);
    EXPECT_TRUE(NearestNeighborSearch::localityOrder({}).empty());
}
