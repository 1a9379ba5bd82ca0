// Casts our radiographs of a raw float volume, for drr_body_against_plastimatch.py, which times them
// against plastimatch's drr on the same volume and geometry.
//
//   drr_cast GEOMETRY_JSON OUT_PREFIX REPEATS
//
// GEOMETRY_JSON: volume {file (x fastest, little-endian floats; relative to the JSON's folder),
// dims, spacing (mm), origin (mm, world position of voxel 0)} and frames[i] {width, height,
// matrix (3×4 rows, world to homogeneous pixel index)}. Each frame is rendered REPEATS times
// with as many threads as OMP_NUM_THREADS allows; the program prints one line per frame,
// "frame <i> ms <each render's wall time, space separated>", and writes the last render to
// OUT_PREFIX<i>.f32 (height rows of width floats, row 0 first).
#include "platform/algorithms/ScalarGrid.h"
#include "platform/ct/DigitallyReconstructedRadiograph.h"
#include "platform/display/FrameProjection.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace Revududu;

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: drr_cast GEOMETRY_JSON OUT_PREFIX REPEATS\n";
        return 2;
    }
    const std::filesystem::path geometryPath = argv[1];
    const std::string prefix = argv[2];
    const int repeats = std::stoi(argv[3]);
    nlohmann::json geometry;
    std::ifstream(geometryPath) >> geometry;

    const auto& description = geometry["volume"];
    ScalarGrid volume;
    for (int a = 0; a < 3; ++a)
    {
        volume.dims[a] = description["dims"][a].get<int>();
        volume.pixelToWorld(a, a) = description["spacing"][a].get<double>();
        volume.pixelToWorld(a, 3) = description["origin"][a].get<double>();
    }
    volume.values.resize(std::size_t(volume.dims.prod()));
    std::ifstream raw(geometryPath.parent_path() / description["file"].get<std::string>(), std::ios::binary);
    raw.read(reinterpret_cast<char*>(volume.values.data()), std::streamsize(volume.values.size() * sizeof(float)));
    if (!raw)
    {
        std::cerr << "cannot read the volume\n";
        return 1;
    }

    for (std::size_t i = 0; i < geometry["frames"].size(); ++i)
    {
        const auto& description = geometry["frames"][i];
        FrameProjection frame;
        frame.width = description["width"].get<int>();
        frame.height = description["height"].get<int>();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                frame.matrix(r, c) = description["matrix"][r][c].get<double>();
        CT::DigitallyReconstructedRadiograph drr;
        std::cout << "frame " << i << " ms";
        for (int repeat = 0; repeat < repeats; ++repeat)
        {
            const auto start = std::chrono::steady_clock::now();
            drr = CT::DigitallyReconstructedRadiograph::render(volume, frame, 1);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            std::cout << " " << elapsed.count();
        }
        std::cout << std::endl;
        std::ofstream out(prefix + std::to_string(i) + ".f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(drr.values.data()), std::streamsize(drr.values.size() * sizeof(float)));
        if (!out)
        {
            std::cerr << "cannot write frame " << i << "\n";
            return 1;
        }
    }
    return 0;
}
