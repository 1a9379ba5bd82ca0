/*
 * Builds reproducible input for the ICP tests: a seeded random cloud is moved by a known 4x4
 * matrix, perturbed with Gaussian noise where wanted, and wrapped into the point sets and weight
 * lists that the fits take. The functions are static and keep no state, so with one standard
 * library the same arguments give the same points. Weights come last in the chain, because their
 * lengths are read off the finished sets.
 */
#pragma once

#include "registration/ICPUtils.h"

#include <Eigen/Geometry>

#include <random>
#include <vector>

namespace Revududu::Testing
{
/// Point sets and motions for the ICP tests.
struct ICPTestPoints
{
    using Sets = std::vector<ASCRegistrationMethods::ICPUtils::PointsWithMetadata>;

    /// n points in a box of the given half sizes, from a fixed seed: not symmetric, so that no
    /// motion but the identity maps the cloud onto itself.
    static std::vector<Eigen::Vector3d> cloud(int n, unsigned seed, const Eigen::Vector3d& halfSize = {40, 25, 15})
    {
        std::mt19937 engine(seed);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::vector<Eigen::Vector3d> points;
        // The three draws are constructor arguments, whose evaluation order is up to the compiler,
        // so tests should compute expected values from the cloud and not store coordinates.
        for (int k = 0; k < n; ++k)
            points.push_back(Eigen::Vector3d(unit(engine), unit(engine), unit(engine)).cwiseProduct(halfSize));
        return points;
    }

    // Appends a 1 to each point so that the translation column takes part. The fourth component is
    // dropped without a division, so `m` has to be affine.
    static std::vector<Eigen::Vector3d> mapped(const Eigen::Matrix4d& m, const std::vector<Eigen::Vector3d>& points)
    {
        std::vector<Eigen::Vector3d> out;
        for (const Eigen::Vector3d& p : points)
            out.push_back((m * p.homogeneous()).head<3>());
        return out;
    }

    // Works on its own copy of the list. `sigma` is the standard deviation per axis, not of the
    // distance a point moves.
    static std::vector<Eigen::Vector3d> noisy(std::vector<Eigen::Vector3d> points, double sigma, unsigned seed)
    {
        std::mt19937 engine(seed);
        std::normal_distribution<double> noise(0.0, sigma);
        for (Eigen::Vector3d& p : points)
            p += Eigen::Vector3d(noise(engine), noise(engine), noise(engine));
        return points;
    }

    // Turns about the origin first and shifts afterwards: p goes to R p + t. The axis may have any
    // length but zero, so {0, 1, 1} is fine.
    static Eigen::Matrix4d rigid(double degrees, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation)
    {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * M_PI / 180.0, axis.normalized()).toRotationMatrix();
        m.topRightCorner<3, 1>() = translation;
        return m;
    }

    // The sets are named s0, s1 and so on by position and share the key "k".
    static Sets sets(std::vector<std::vector<Eigen::Vector3d>> lists)
    {
        Sets out;
        for (std::size_t i = 0; i < lists.size(); ++i)
            out.emplace_back(RivizedPlugin::ContentType::PointClouds, "s" + std::to_string(i), "k",
                             std::move(lists[i]));
        return out;
    }

    // Sets of 60 and 40 points give two lists, of 60 and 40 ones.
    static std::vector<std::vector<double>> unitWeights(const Sets& moving)
    {
        std::vector<std::vector<double>> weights;
        for (const auto& set : moving)
            weights.emplace_back(set.points.size(), 1.0);
        return weights;
    }
};
}    // namespace Revududu::Testing
