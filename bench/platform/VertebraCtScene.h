#pragma once

// The scene of the CT benchmarks and of the peer check of the radiographs: the vertebra-like
// mesh of about 20,000 triangles about the origin and two perspective frames at right angles
// (source 600 mm from the origin, detector 1000 mm from the source, 256² pixels of 1.6 mm).

#include "tests/support/CtScene.h"

namespace Revududu::Bench
{
constexpr int ctFrameSize = 256;

struct VertebraCtScene
{
    std::unique_ptr<Mesh> mesh = Testing::vertebraLikeMesh(Eigen::Vector3d::Zero(), 5);
    std::vector<XRayProjection::Matrix34> matrices = Testing::biplaneMatrices(ctFrameSize);
};
}    // namespace Revududu::Bench
