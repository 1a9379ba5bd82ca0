#include "platform/data/CornerAngle.h"
#include "platform/data/Mesh.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// A deformed mesh recomputes its normals every time, so these loops are written for speed: faces
// and vertices go in blocks, stored coordinate by coordinate, and every loop over a block is
// straight arithmetic without branches that the compiler runs in vector registers. Each number is
// the one the plain per-face formula gives: the same operations in the same order, only several
// faces at once.
namespace Revududu
{
namespace
{
constexpr std::size_t blockSize = 64;
using Lanes = std::array<double, blockSize>;

// The unit vector along v; zero for a vector without length.
Eigen::Vector3f unitOrZero(const Eigen::Vector3d& v)
{
    const double length = v.norm();
    return length > 0.0 ? Eigen::Vector3f((v / length).cast<float>()) : Eigen::Vector3f::Zero();
}

// One block of faces: the corners' coordinates, each face's unit normal, the length of its edges'
// cross product (twice its area) and the weights of its three corners in their vertices' normals.
// Edge k leaves corner k.
struct FaceBlock
{
    Lanes corner[3][3];
    Lanes unit[3];
    Lanes doubleArea;
    Lanes weight[3];

    double edge(int k, int c, std::size_t j) const { return corner[(k + 1) % 3][c][j] - corner[k][c][j]; }
    double edgeDot(int k, int l, std::size_t j) const
    {
        return edge(k, 0, j) * edge(l, 0, j) + edge(k, 1, j) * edge(l, 1, j) + edge(k, 2, j) * edge(l, 2, j);
    }

    void normalsAndAreas()
    {
#pragma omp simd
        for (std::size_t j = 0; j < blockSize; ++j)
        {
            // Edge 0 crossed with the vector from corner 0 to corner 2.
            const double a[3] = {edge(0, 0, j), edge(0, 1, j), edge(0, 2, j)};
            const double b[3] = {corner[2][0][j] - corner[0][0][j], corner[2][1][j] - corner[0][1][j],
                                 corner[2][2][j] - corner[0][2][j]};
            const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
            const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
            doubleArea[j] = length;
            for (int c = 0; c < 3; ++c)
                unit[c][j] = cross[c] / length;
        }
    }

    // The two edges at any corner span the face's parallelogram, so doubleArea is the sine part
    // of every corner.
    void cornerWeights(int weighting)
    {
        switch (weighting)
        {
            case Mesh::FaceAreaWeights:
#pragma omp simd
                for (std::size_t j = 0; j < blockSize; ++j)
                    weight[0][j] = weight[1][j] = weight[2][j] = 0.5 * doubleArea[j];
                return;
            case Mesh::EdgeLengthWeights:
#pragma omp simd
                for (std::size_t j = 0; j < blockSize; ++j)
                {
                    const double squared[3] = {edgeDot(0, 0, j), edgeDot(1, 1, j), edgeDot(2, 2, j)};
                    for (int k = 0; k < 3; ++k)
                        weight[k][j] = doubleArea[j] / (squared[k] * squared[(k + 2) % 3]);
                }
                return;
            case Mesh::CornerAngleWeights:
#pragma omp simd
                for (std::size_t j = 0; j < blockSize; ++j)
                {
                    // The angles of a triangle add up to π: the third costs no arctangent.
                    const double first = cornerAngle(doubleArea[j], -edgeDot(0, 2, j));
                    const double second = cornerAngle(doubleArea[j], -edgeDot(1, 0, j));
                    weight[0][j] = first;
                    weight[1][j] = second;
                    weight[2][j] = std::max(0.0, std::numbers::pi - first - second);
                }
                return;
            default:
                for (int k = 0; k < 3; ++k)
                    weight[k].fill(1.0);
        }
    }
};
}    // namespace

void Mesh::computeFaceNormals()
{
    m_faceNormals.resize(m_faces.size());
    for (std::size_t f = 0; f < m_faces.size(); ++f)
    {
        const Face& face = m_faces[f];
        const Eigen::Vector3d a = vertex(int(face[0]));
        m_faceNormals[f] = unitOrZero((vertex(int(face[1])) - a).cross(vertex(int(face[2])) - a));
    }
    changed();
}

void Mesh::computeVertexNormals(int weighting)
{
    requestNormals(weighting, false);
}

void Mesh::computeNormals(int weighting)
{
    requestNormals(weighting, true);
}

void Mesh::requestNormals(int weighting, bool faceNormals)
{
    // Any weighting without a name of its own weighs uniformly.
    if (weighting < UniformWeights || weighting > CornerAngleWeights)
        weighting = UniformWeights;
    // Face normals asked for earlier are still owed, whatever weighting the vertices now take.
    const bool owedFaceNormals = faceNormals || pendingFaceNormals();
    m_pendingNormals.store(2 * weighting + (owedFaceNormals ? 1 : 0), std::memory_order_release);
    // The normals owed before are moot now: no one can read them any more.
    m_owedNormalsPositions.clear();
    changed();
}

void Mesh::computePendingNormals() const
{
    const std::lock_guard<std::mutex> lock(m_normalsMutex);
    const int pending = m_pendingNormals.load(std::memory_order_relaxed);
    if (pending == noPendingNormals)
        return;
    accumulateNormals(m_owedNormalsPositions.empty() ? m_vertices : m_owedNormalsPositions, pending / 2,
                      (pending & 1) != 0);
    m_owedNormalsPositions.clear();
    m_pendingNormals.store(noPendingNormals, std::memory_order_release);
}

void Mesh::accumulateNormals(const std::vector<Eigen::Vector3f>& positions, int weighting, bool storeFaceNormals) const
{
    if (storeFaceNormals)
        m_faceNormals.assign(m_faces.size(), Eigen::Vector3f::Zero());
    std::vector<Eigen::Vector3d> sums(positions.size(), Eigen::Vector3d::Zero());
    FaceBlock block;
    for (std::size_t first = 0; first < m_faces.size(); first += blockSize)
    {
        const std::size_t count = std::min(blockSize, m_faces.size() - first);
        for (std::size_t j = 0; j < blockSize; ++j)
            for (int k = 0; k < 3; ++k)
            {
                // Lanes past the last face hold a face without area, which counts for nothing.
                const Eigen::Vector3f corner =
                    j < count ? positions[m_faces[first + j][std::size_t(k)]] : Eigen::Vector3f::Zero();
                for (int c = 0; c < 3; ++c)
                    block.corner[k][c][j] = double(corner[c]);
            }
        block.normalsAndAreas();
        block.cornerWeights(weighting);
        // Added in face order, so that the sums do not depend on the block size.
        for (std::size_t j = 0; j < count; ++j)
        {
            if (!(block.doubleArea[j] > 0.0))
                continue;
            const Eigen::Vector3d unit(block.unit[0][j], block.unit[1][j], block.unit[2][j]);
            if (storeFaceNormals)
                m_faceNormals[first + j] = unit.cast<float>();
            const Face& face = m_faces[first + j];
            for (std::size_t k = 0; k < 3; ++k)
                sums[face[k]] += block.weight[k][j] * unit;
        }
    }
    m_vertexNormals.resize(positions.size());
    for (std::size_t i = 0; i < sums.size(); ++i)
        m_vertexNormals[i] = unitOrZero(sums[i]);
}
}    // namespace Revududu
