/*
 * Checks the principal component computation against a separate Jacobi decomposition from Eigen,
 * on seeded random matrices with three rows per vertex and one column per sample. A table-driven
 * test compares singular values, scaled vectors, lengths and orthogonality for tall and wide
 * matrices and for requests beyond what exists. A second test covers input without variance.
 */
#include "shapemodel/PrincipalComponents.h"

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace Revududu;

namespace
{
Eigen::MatrixXd randomSamples(int rows, int columns, unsigned seed)
{
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXd samples(rows, columns);
    // The noise grows with r % 7, so rows 0, 7, 14 and so on get none; the last term adds a drift
    // of 0.01 · r per column, which leaves row 0 at 5 throughout.
    for (Eigen::Index c = 0; c < columns; ++c)
        for (Eigen::Index r = 0; r < rows; ++r)
            samples(r, c) = 5.0 + (r % 7) * normal(engine) + c * 0.01 * r;
    return samples;
}
}    // namespace

// Tall matrices take the QR route, wide ones (a single vertex) the plain decomposition; both
// must agree with an independent decomposition of the centred matrix.
TEST(PrincipalComponentsTest, ComponentsAreTheScaledLeftSingularVectorsOfTheCentredSamples)
{
    struct Case
    {
        const char* what;
        int vertices;
        int samples;
        int asked;
        int written;
    };
    const Case cases[] = {
        {"400 vertices, 12 samples", 400, 12, 5, 5},
        {"one vertex, 8 samples: only three components exist", 1, 8, 5, 3},
        {"more components asked than samples", 4, 3, 10, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Eigen::MatrixXd samples = randomSamples(3 * c.vertices, c.samples, unsigned(c.vertices));
        // Evaluated into a matrix of its own before compute receives the samples, so the oracle
        // does not depend on what happens to them there.
        const Eigen::MatrixXd centred = samples.colwise() - samples.rowwise().mean();
        const Eigen::JacobiSVD<Eigen::MatrixXd> oracle(centred, Eigen::ComputeThinU);

        const PrincipalComponents pca = PrincipalComponents::compute(samples, c.asked);

        ASSERT_EQ(pca.singularValues.size(), oracle.singularValues().size());
        const double largest = oracle.singularValues()(0);
        for (Eigen::Index i = 0; i < pca.singularValues.size(); ++i)
            EXPECT_NEAR(pca.singularValues(i), oracle.singularValues()(i), 1e-10 * largest) << "σ_" << i;
        ASSERT_EQ(pca.components.rows(), 3 * c.vertices);
        // The count is the smallest of asked, rows and samples: 5 of 12, then 3 for three rows,
        // then 3 for three samples.
        ASSERT_EQ(pca.components.cols(), c.written);
        for (int i = 0; i < c.written; ++i)
        {
            const double sigma = oracle.singularValues()(i);
            const Eigen::VectorXd expected = sigma * oracle.matrixU().col(i);
            // A singular vector is determined only up to its sign, so one sign is chosen for the
            // whole component, not per vertex.
            const double sign = expected.dot(pca.components.col(i)) < 0 ? -1.0 : 1.0;
            for (int j = 0; j < c.vertices; ++j)
                EXPECT_LE((pca.components.col(i).segment<3>(3 * j) - sign * expected.segment<3>(3 * j)).norm(),
                          1e-9 * largest)
                    << "component " << i << ", vertex " << j;
            EXPECT_NEAR(pca.components.col(i).squaredNorm(), sigma * sigma, 1e-9 * largest * largest);
            for (int k = 0; k < i; ++k)
                EXPECT_NEAR(pca.components.col(i).dot(pca.components.col(k)), 0.0, 1e-9 * largest * largest);
        }
    }
}

TEST(PrincipalComponentsTest, IdenticalSamplesHaveNoVariance)
{
    Eigen::MatrixXd samples = Eigen::VectorXd::LinSpaced(30, -3, 7).replicate(1, 6);
    const PrincipalComponents pca = PrincipalComponents::compute(samples, 2);
    // Centring leaves nothing but rounding here, so the limits are absolute: there is no
    // meaningful largest singular value to scale them by.
    EXPECT_LT(pca.singularValues.maxCoeff(), 1e-12);
    EXPECT_LT(pca.components.norm(), 1e-12);
}
