#pragma once

#include "model/GenericASC.h"

#include <Eigen/Core>

#include <map>
#include <memory>
#include <string>

namespace Revududu::SampleData
{
/// A lumbar spine L1 to L5 and a copy of it moved as a patient moves between two scans: the
/// test case of registering one collection onto another.
///
/// Each vertebra is a structure named after its level with one closed mesh
/// ("Revududu.Spine.Vertebra"), asymmetric so that no rotation maps it onto itself (a body,
/// a spinous process to the back, a longer right than left transverse process, a bevelled
/// upper front), and keypoints under the standard keys of the body centre, the spinous process,
/// both transverse processes and both pedicles, all on or inside the mesh. The vertebrae grow
/// from L1 down to L5 and follow a lordosis.
///
/// The moved copy: every vertebra turned by 3° about its own body centre (alternately +3° and
/// −3°, about the x, y and z axes in turn), then the whole spine turned by 8° about the oblique
/// axis (1, 2, 2)/3 through its middle and shifted by (6, −4, 10) mm.
struct SyntheticSpinePair
{
    std::unique_ptr<GenericASC> fixed;
    std::unique_ptr<GenericASC> moving;
    /// Per level, the world motion (4×4) that carries the fixed vertebra onto the moving one.
    std::map<std::string, Eigen::Matrix4d> fixedToMoving;
    /// The motion of the whole spine, applied after the vertebra's own.
    Eigen::Matrix4d globalMotion;
    /// The per-vertebra motion, applied first.
    std::map<std::string, Eigen::Matrix4d> vertebraMotion;
};

SyntheticSpinePair syntheticSpinePair();

/// The motions of the pair as JSON text: the global motion (axis, angle in degrees, centre,
/// translation in mm, matrix) and per level the vertebra's own motion (axis, angle, centre)
/// and the composed fixed-to-moving matrix; matrices as 4 rows of 4 numbers.
std::string syntheticSpineTruthJson(const SyntheticSpinePair& pair);
}    // namespace Revududu::SampleData
