#pragma once

#include <Eigen/Core>

#include <random>

namespace Revududu::Bench
{
/// A data matrix of `shapes` shapes of `vertices` vertices (3·vertices rows, one column per
/// shape): a mean plus five smooth modes with decreasing weights and a little noise, the
/// structure of real training displacements. Fixed seed.
inline Eigen::MatrixXd shapeSamples(Eigen::Index vertices, Eigen::Index shapes)
{
    std::mt19937_64 engine(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXd samples(3 * vertices, shapes);
    const double weights[5] = {3.0, 2.0, 1.2, 0.7, 0.4};
    for (Eigen::Index c = 0; c < shapes; ++c)
    {
        double b[5];
        for (int k = 0; k < 5; ++k)
            b[k] = weights[k] * normal(engine);
        for (Eigen::Index r = 0; r < 3 * vertices; ++r)
        {
            const double t = double(r) / double(3 * vertices);
            double value = 10.0 * std::sin(7.0 * t);
            for (int k = 0; k < 5; ++k)
                value += b[k] * std::cos((k + 1) * 3.0 * t + k);
            samples(r, c) = value + 0.05 * normal(engine);
        }
    }
    return samples;
}
}    // namespace Revududu::Bench
