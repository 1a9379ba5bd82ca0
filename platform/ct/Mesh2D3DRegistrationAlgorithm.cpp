/*
 * Fits a mesh to X-ray frames by registering a volume made from it, then hands the motion found
 * over to the mesh's own matrix.
 */
#include "platform/ct/Mesh2D3DRegistrationAlgorithm.h"

#include "platform/ct/SyntheticCTFromMeshAlgorithm.h"
#include "platform/ct/XRay2D3DRegistrationAlgorithm.h"
#include "platform/data/Mesh.h"

namespace Revududu::CT
{
Mesh2D3DRegistrationAlgorithm::Mesh2D3DRegistrationAlgorithm(SharedImageSet& frames, Mesh& mesh)
    : m_frames(frames)
    , m_ct(std::make_unique<SyntheticCTFromMeshAlgorithm>())
{
    m_ct->setMesh(mesh);
    m_ct->update();
    m_xray = std::make_unique<XRay2D3DRegistrationAlgorithm>(frames, *m_ct);
    registerAction("compute", "Compute", [this] {
        compute();
        return Status(status());
    });
}

Mesh2D3DRegistrationAlgorithm::~Mesh2D3DRegistrationAlgorithm() = default;

void Mesh2D3DRegistrationAlgorithm::compute()
{
    Mesh* mesh = m_ct->mesh();
    if (mesh)
        m_ct->update();
    m_xray->setProgress(progress());
    // The volume was made with the mesh's current matrix, so a leftover pose would be applied on
    // top of it.
    m_xray->setPose(Eigen::Matrix4d::Identity());
    m_xray->compute();
    setStatus(m_xray->status());
    if (m_xray->status() != Success || !mesh)
        return;
    // The motion is in world coordinates, hence the multiplication from the left.
    mesh->setMatrix(m_xray->pose() * mesh->matrix());
    // The remade volume already contains the motion.
    m_xray->setPose(Eigen::Matrix4d::Identity());
    m_ct->update();
    signalAlgorithmChanged.emitSignal();
}
}    // namespace Revududu::CT
