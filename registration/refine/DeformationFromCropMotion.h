#pragma once

#include <Eigen/Core>

namespace Revududu
{
class AnatomicalStructure;
class AnatomicalStructureDeformation;
}

namespace Revududu::detail
{
/// Writes into `deformation` how the moving structure follows the world motion `motion` (4×4,
/// world mm; a point p moves to motion·(p, 1), divided by its fourth component) of the image
/// crop it was refined in:
/// - a similarity S per mesh, fitted from its vertices onto their moved positions (scale 1
///   when `rigid`), in key order;
/// - the global part G := the average of those similarities (the identity without meshes;
///   scale 1 when `rigid`), centre included;
/// - per mesh, the identity plus displacements r = G⁻¹(q) − p for every vertex p moving to q,
///   so that G(p + r) = q: each vertex lands on its moved position exactly, whatever the
///   other meshes' fits;
/// - per keypoint at p, the displacement G⁻¹(motion·p) − p likewise.
/// Mesh and keypoint entries under the structure's keys are replaced; every other part of the
/// deformation stays. A mesh without vertices fits the identity (with the warning "Called
/// fitScaledE3 with no data"), which takes its share of the average, and gets an empty list.
void deformationFromCropMotion(const Eigen::Matrix4d& motion, const AnatomicalStructure& moving, bool rigid,
                               AnatomicalStructureDeformation& deformation);
}    // namespace Revududu::detail
