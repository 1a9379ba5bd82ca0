// Times rigid point-to-point ICP iterations (ProjectOntoFixed, no robust weighting) the way
// icp_against_open3d.py times Open3D's registration_icp on the same clouds: a run builds the
// index and iterates k times from the identity; the time per iteration is the best over three
// of (run of 12 − run of 2) / 10, which leaves out the index and the first large steps.
//
//   icp_iteration_time moving.f64 fixed.f64 n
//
// Prints seconds per iteration. The threads are the OpenMP setting (OMP_NUM_THREADS).
#include "bench/registration/PointFile.h"
#include "registration/ICPCore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::Bench::readPointFile;

namespace
{
using Sets = std::vector<ICPUtils::PointsWithMetadata>;
using RigidFit = AffineLinearFit<ICPUtils::DeformationModel::Rigid>;

double secondsFor(int iterations, const Sets& fixed, Sets& moving)
{
    const auto start = std::chrono::steady_clock::now();
    RigidFit fit(1);
    fit.robust = false;
    ICPCore<RigidFit> engine(fit, fixed, moving);
    engine.initCaches();
    Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
    for (int i = 0; i < iterations; ++i)
        h = engine.singleIteration(h);
    if (!h.allFinite())
        std::cerr << "the hypothesis is not finite\n";
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: icp_iteration_time moving.f64 fixed.f64 n\n";
        return 2;
    }
    const std::size_t n = std::strtoul(argv[3], nullptr, 10);
    Sets moving(1);
    Sets fixed(1);
    if (!readPointFile(argv[1], n, moving[0].points) || !readPointFile(argv[2], n, fixed[0].points))
    {
        std::cerr << "cannot read the point files\n";
        return 1;
    }
    secondsFor(2, fixed, moving);
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat)
        best = std::min(best, (secondsFor(12, fixed, moving) - secondsFor(2, fixed, moving)) / 10.0);
    std::printf("%.9g\n", best);
    return 0;
}
