// Runs k rigid point-to-point ICP iterations (ProjectOntoFixed, no robust weighting) from the
// identity and prints the hypothesis after each, one line of 16 numbers in row order, so that
// icp_against_open3d.py can hold them against Open3D's registration_icp.
//
//   icp_oracle_dump moving.f64 fixed.f64 n k
//
// Each file holds n points as 3n little-endian doubles (x, y, z per point).
#include "bench/registration/PointFile.h"
#include "registration/ICPCore.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace Revududu;
using namespace Revududu::ASCRegistrationMethods;
using Revududu::Bench::readPointFile;

int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: icp_oracle_dump moving.f64 fixed.f64 n k\n";
        return 2;
    }
    const std::size_t n = std::strtoul(argv[3], nullptr, 10);
    const int k = std::atoi(argv[4]);
    std::vector<ICPUtils::PointsWithMetadata> moving(1);
    std::vector<ICPUtils::PointsWithMetadata> fixed(1);
    if (!readPointFile(argv[1], n, moving[0].points) || !readPointFile(argv[2], n, fixed[0].points))
    {
        std::cerr << "cannot read the point files\n";
        return 1;
    }
    AffineLinearFit<ICPUtils::DeformationModel::Rigid> fit(1);
    fit.robust = false;
    ICPCore<AffineLinearFit<ICPUtils::DeformationModel::Rigid>> engine(fit, fixed, moving);
    engine.initCaches();
    Eigen::Matrix4d h = Eigen::Matrix4d::Identity();
    for (int i = 0; i < k; ++i)
    {
        h = engine.singleIteration(h);
        for (int e = 0; e < 16; ++e)
            std::printf("%.17g%c", h(e / 4, e % 4), e == 15 ? '\n' : ' ');
    }
    return 0;
}
