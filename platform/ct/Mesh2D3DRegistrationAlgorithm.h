#pragma once

#include "platform/ct/FlaggedActionsAlgorithm.h"

#include <memory>

namespace Revududu
{
class Mesh;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::CT
{
class SyntheticCTFromMeshAlgorithm;
class XRay2D3DRegistrationAlgorithm;

/// The rigid registration of a mesh to X-ray frames: a synthetic CT of the mesh
/// (syntheticCT()) and the X-ray registration of that CT (xrayRegistration()).
///
/// compute() (also the action "compute") fits the mesh's rigid pose alone: it registers the
/// CT to the frames, moves the mesh by the motion found (its matrix), makes the CT anew and
/// emits signalAlgorithmChanged. The algorithm's own change signal (signalAlgorithmChanged) is
/// also what its users emit after they change the mesh or the CT.
///
/// Neither the frames nor the mesh are owned; both must outlive the algorithm.
class Mesh2D3DRegistrationAlgorithm : public FlaggedActionsAlgorithm
{
public:
    Mesh2D3DRegistrationAlgorithm(SharedImageSet& frames, Mesh& mesh);
    ~Mesh2D3DRegistrationAlgorithm() override;

    void compute() override;

    SyntheticCTFromMeshAlgorithm& syntheticCT() const { return *m_ct; }
    XRay2D3DRegistrationAlgorithm& xrayRegistration() const { return *m_xray; }
    SharedImageSet& frames() const { return m_frames; }

private:
    SharedImageSet& m_frames;
    std::unique_ptr<SyntheticCTFromMeshAlgorithm> m_ct;
    std::unique_ptr<XRay2D3DRegistrationAlgorithm> m_xray;
};
}    // namespace Revududu::CT
