// shapemodel_pca_dump: writes the benchmark's data matrix and our decomposition of it as raw
// little-endian doubles, for pca_against_sklearn.py.
//   shapemodel_pca_dump <folder> [vertices [shapes]]
// samples.f64 (column-major, 3·vertices × shapes), sigma.f64 (every singular value),
// components.f64 (column-major, 3·vertices × 5), shape.txt ("rows columns").
#include "bench/shapemodel/ShapeModelSamples.h"
#include "shapemodel/PrincipalComponents.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
bool write(const std::filesystem::path& path, const Eigen::MatrixXd& m)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size() * sizeof(double)));
    return out.good();
}
}    // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4)
    {
        std::fprintf(stderr, "usage: shapemodel_pca_dump <folder> [vertices [shapes]]\n");
        return 2;
    }
    const Eigen::Index vertices = argc > 2 ? std::atol(argv[2]) : 100000;
    const Eigen::Index shapes = argc > 3 ? std::atol(argv[3]) : 50;
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    const Eigen::MatrixXd samples = Revududu::Bench::shapeSamples(vertices, shapes);
    Eigen::MatrixXd scratch = samples;
    const Revududu::PrincipalComponents pca = Revududu::PrincipalComponents::compute(scratch, 5);
    std::ofstream(folder / "shape.txt") << samples.rows() << " " << samples.cols() << "\n";
    return write(folder / "samples.f64", samples) && write(folder / "sigma.f64", pca.singularValues) &&
                   write(folder / "components.f64", pca.components)
               ? 0
               : 1;
}
