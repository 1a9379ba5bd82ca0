#pragma once

#include <Eigen/Core>

#include <fstream>
#include <vector>

namespace Revududu::Bench
{
/// Reads n points stored as 3n little-endian doubles (x, y, z per point), as
/// icp_against_open3d.py writes them; false when the file holds fewer.
inline bool readPointFile(const char* path, std::size_t n, std::vector<Eigen::Vector3d>& points)
{
    points.resize(n);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(points.data()), std::streamsize(n * sizeof(Eigen::Vector3d)));
    return bool(in);
}
}    // namespace Revududu::Bench
