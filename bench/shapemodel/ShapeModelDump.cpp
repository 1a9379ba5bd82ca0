// shapemodel_pca_dump: the shape-model decomposition beside sklearn's PCA, for
// pca_against_sklearn.py, which runs both sides on the same file.
//   shapemodel_pca_dump write <folder> [vertices [shapes]]
//       writes the benchmark's data matrix and our decomposition of it, keeping every component,
//       as raw little-endian doubles: samples.f64 (column-major, 3·vertices × shapes),
//       sigma.f64 (every singular value), components.f64 (column-major, 3·vertices × shapes),
//       shape.txt ("rows columns").
//   shapemodel_pca_dump time <folder>
//       reads samples.f64 back and prints the seconds of one decomposition keeping every
//       component, after one untimed decomposition: warm, as sklearn's side is timed. The copy
//       the decomposition works in is made outside the timing, as sklearn's side fits a copy
//       in place (copy=False).
#include "bench/shapemodel/ShapeModelSamples.h"
#include "shapemodel/PrincipalComponents.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
bool write(const std::filesystem::path& path, const Eigen::MatrixXd& m)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m.data()), std::streamsize(m.size() * sizeof(double)));
    return out.good();
}

bool read(const std::filesystem::path& folder, Eigen::MatrixXd& samples)
{
    Eigen::Index rows = 0;
    Eigen::Index columns = 0;
    if (!(std::ifstream(folder / "shape.txt") >> rows >> columns) || rows <= 0 || columns <= 0)
        return false;
    samples.resize(rows, columns);
    std::ifstream in(folder / "samples.f64", std::ios::binary);
    return bool(in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(double))));
}

int writeDecomposition(const std::filesystem::path& folder, Eigen::Index vertices, Eigen::Index shapes)
{
    std::filesystem::create_directories(folder);
    const Eigen::MatrixXd samples = Revududu::Bench::shapeSamples(vertices, shapes);
    Eigen::MatrixXd scratch = samples;
    const Revududu::PrincipalComponents pca = Revududu::PrincipalComponents::compute(scratch, int(shapes));
    std::ofstream(folder / "shape.txt") << samples.rows() << " " << samples.cols() << "\n";
    return write(folder / "samples.f64", samples) && write(folder / "sigma.f64", pca.singularValues) &&
                   write(folder / "components.f64", pca.components)
               ? 0
               : 1;
}

int timeDecomposition(const std::filesystem::path& folder)
{
    Eigen::MatrixXd samples;
    if (!read(folder, samples))
    {
        std::fprintf(stderr, "cannot read the samples of %s\n", folder.c_str());
        return 1;
    }
    const int every = int(samples.cols());
    Eigen::MatrixXd scratch = samples;
    Revududu::PrincipalComponents::compute(scratch, every);
    scratch = samples;
    const auto start = std::chrono::steady_clock::now();
    const Revududu::PrincipalComponents pca = Revududu::PrincipalComponents::compute(scratch, every);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.9g %d\n", seconds, int(pca.components.cols()));
    return 0;
}
}    // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 2 ? argv[1] : "";
    const long vertices = argc > 3 ? std::atol(argv[3]) : 100000;
    const long shapes = argc > 4 ? std::atol(argv[4]) : 50;
    if (mode == "write" && argc <= 5 && vertices > 0 && shapes > 0)
        return writeDecomposition(argv[2], vertices, shapes);
    if (mode == "time" && argc == 3)
        return timeDecomposition(argv[2]);
    std::fprintf(stderr, "usage: shapemodel_pca_dump write <folder> [vertices [shapes]]\n"
                         "       shapemodel_pca_dump time <folder>\n");
    return 2;
}
