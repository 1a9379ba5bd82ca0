/*
 * Registers a moving mesh to a fixed one and writes the result into the moving mesh. initialize()
 * checks the input, brings both surfaces to world, pre-aligns the moving one if asked and lays out
 * a grid around both; compute() runs it when nothing is prepared, obtains the displacement field
 * and applies it to the vertices and any additional points. The prepared state is a snapshot,
 * dropped when a mesh is set, a setting changes or a run succeeds.
 */
#include "platform/algorithms/VolumeBasedMeshRegistrationAlgorithm.h"

#include "platform/algorithms/ClosestPointAlignment.h"
#include "platform/algorithms/MeshSurfaceSearch.h"
#include "platform/algorithms/VolumeBasedMeshDeformation.h"
#include "platform/core/Log.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>
#include <Eigen/LU>
#include <fmt/format.h>

#include <cmath>
#include <new>
#include <string_view>

namespace Revududu
{
namespace
{
constexpr std::string_view meshRegistrationLogCategory = "Algorithms.MeshRegistration";
// Bytes each grid voxel takes: the field, the splatted pushes and their weights.
constexpr double bytesPerVoxel = 12 + 12 + 4;

bool allFinite(const std::vector<Eigen::Vector3d>& points)
{
    for (const Eigen::Vector3d& p : points)
        if (!p.allFinite())
            return false;
    return true;
}

// Whether points moved in world can be written back into the frame of this matrix.
bool invertible(const Eigen::Matrix4d& matrixToWorld)
{
    // isnormal() turns down a determinant that is zero, subnormal, infinite or not a number.
    return matrixToWorld.allFinite() && std::isnormal(matrixToWorld.determinant());
}

// The reason a mesh cannot be registered, or empty.
std::string_view problemOf(const Mesh* mesh, const TriangleSurface& surface, bool fixed)
{
    // This test comes first: a missing mesh leaves an empty surface and would otherwise be
    // reported as empty, and the matrix test below dereferences the pointer.
    if (!mesh)
        return fixed ? "There is no fixed mesh" : "There is no moving mesh";
    if (surface.vertices.empty() || surface.faces.empty())
        return fixed ? "The fixed mesh is empty" : "The moving mesh is empty";
    if (!allFinite(surface.vertices))
        return fixed ? "The fixed mesh has vertices that are not finite numbers"
                     : "The moving mesh has vertices that are not finite numbers";
    // Only the moving mesh is written back into its own frame, so the fixed one needs no inverse.
    if (!fixed && !invertible(mesh->matrixToWorld()))
        return "The moving mesh's matrix to world cannot be inverted";
    return {};
}
}    // namespace

/// What initialize() settles for compute(): both surfaces in world, the moving one pre-aligned,
/// and the grid.
struct VolumeBasedMeshRegistrationAlgorithm::Prepared
{
    TriangleSurface fixed;
    TriangleSurface moving;
    // Already applied to `moving`; kept so that compute() can apply it to the additional points
    // too.
    Eigen::Matrix4d alignment = Eigen::Matrix4d::Identity();
    MeshDeformationGrid grid;
};

VolumeBasedMeshRegistrationAlgorithm::VolumeBasedMeshRegistrationAlgorithm()
{
    initializationMode.setType(PropertiesDetail::Enumeration);
    initializationMode.setAttribute("values", "None,Similarity,Affine");
    // A change of any setting calls for a new initialisation.
    signalParametersChanged.connect([this] { m_prepared.reset(); });
}

VolumeBasedMeshRegistrationAlgorithm::~VolumeBasedMeshRegistrationAlgorithm() = default;

// Stores only the address, so the mesh must outlive its use here. Edits made to it after
// initialize() go unnoticed until the surfaces are prepared again.
void VolumeBasedMeshRegistrationAlgorithm::setFixed(const Mesh& fixed)
{
    m_fixed = &fixed;
    m_prepared.reset();
}

void VolumeBasedMeshRegistrationAlgorithm::setMoving(Mesh& moving)
{
    m_moving = &moving;
    m_prepared.reset();
}

// Returns 0 on success and 1 after logging the reason. m_prepared is set only at the very end, so
// a failure leaves nothing prepared and compute() will try again.
int VolumeBasedMeshRegistrationAlgorithm::initialize()
{
    m_prepared.reset();
    auto prepared = std::make_unique<Prepared>();
    if (m_fixed)
        prepared->fixed = TriangleSurface::fromMesh(*m_fixed);
    if (m_moving)
        prepared->moving = TriangleSurface::fromMesh(*m_moving);
    for (std::string_view problem :
         {problemOf(m_fixed, prepared->fixed, true), problemOf(m_moving, prepared->moving, false)})
    {
        if (!problem.empty())
        {
            Log::error(meshRegistrationLogCategory, problem);
            return 1;
        }
    }
    if (additionalPointCloud && !invertible(additionalPointCloud->matrixToWorld()))
    {
        Log::error(meshRegistrationLogCategory, "The additional point cloud's matrix to world cannot be inverted");
        return 1;
    }
    const double spacing = gridSpacing.value();
    const double cutoff = distanceCutoff.value();
    // The negated comparison also catches a value that is not a number, which `spacing <= 0.0`
    // would let through.
    if (!(spacing > 0.0) || !std::isfinite(spacing))
    {
        Log::error(meshRegistrationLogCategory, "The grid spacing must be a positive number of millimetres");
        return 1;
    }
    if (!(cutoff > 0.0) || !std::isfinite(cutoff))
    {
        Log::error(meshRegistrationLogCategory, "The distance cutoff must be a positive number of millimetres");
        return 1;
    }

    try
    {
        const MeshSurfaceSearch fixedSearch(prepared->fixed);
        if (initializationMode.value() != InitializationMode::None)
        {
            prepared->alignment = closestPointAlignment(fixedSearch, prepared->moving,
                                                        initializationMode.value() == InitializationMode::Affine,
                                                        symmetric.value());
            // The box below and the deformation must see the pre-aligned positions; with mode None
            // the vertices stay put and the alignment stays identity.
            prepared->moving.vertices = TriangleSurface::transformed(prepared->moving.vertices, prepared->alignment);
        }
    }
    catch (const std::bad_alloc&)
    {
        Log::error(meshRegistrationLogCategory, "Not enough memory to pre-align the meshes");
        return 1;
    }

    Geometry::AlignedBox box;
    for (const TriangleSurface* surface : {&prepared->fixed, &prepared->moving})
        for (const Eigen::Vector3d& p : surface->vertices)
            box.addPoint(p);
    // The room around both surfaces is the distance over which vertices push, plus two voxels.
    const Eigen::Vector3d margin = Eigen::Vector3d::Constant(cutoff + 2.0 * spacing);
    // The extra 1 counts centres rather than gaps: an extent of 100 mm with cutoff 10 and spacing
    // 2 has a margin of 14, so 128 / 2 = 64 gaps and 65 voxels. Staying in double keeps huge grids
    // from overflowing before the limits are checked.
    const Eigen::Vector3d voxels = ((box.extent() + 2.0 * margin) / spacing).array().ceil() + 1.0;
    const double megabytes = voxels.prod() * bytesPerVoxel / double(1 << 20);
    if (memoryLimitMB.value() && megabytes > double(*memoryLimitMB.value()))
    {
        Log::error(meshRegistrationLogCategory, fmt::format("The registration grid of {}×{}×{} voxels needs {:.0f} MB, more than the limit of {} MB",
                             voxels.x(), voxels.y(), voxels.z(), std::ceil(megabytes), *memoryLimitMB.value()));
        return 1;
    }
    // Must precede the cast to int. Each axis has more than one voxel, so a product below 2^31
    // means that each count fits an int as well; a product that is not a number fails too.
    if (!(voxels.prod() < double(1u << 31)))
    {
        Log::error(meshRegistrationLogCategory, "The registration grid would be too large: the grid spacing is too small for the meshes");
        return 1;
    }
    prepared->grid.dims = voxels.cast<int>();
    prepared->grid.pixelToWorld.setIdentity();
    prepared->grid.pixelToWorld.block<3, 3>(0, 0) *= spacing;
    // The centre of voxel 0 sits at the lowest corner of the widened box.
    prepared->grid.pixelToWorld.block<3, 1>(0, 3) = box.min() - margin;
    prepared->grid.cutoff = cutoff;
    prepared->grid.symmetric = symmetric.value();
    m_prepared = std::move(prepared);
    return 0;
}

void VolumeBasedMeshRegistrationAlgorithm::compute()
{
    // Holds for each early return; Success is set only once the meshes are written.
    setStatus(Error);
    if (!m_prepared && initialize() != 0)
        return;
    // Refers into m_prepared, so it must not be used after the reset at the end.
    const Prepared& prepared = *m_prepared;

    // The additional points are taken along through the pre-alignment and the field.
    std::vector<Eigen::Vector3d> extra;
    if (additionalPointCloud)
        extra = TriangleSurface::transformed(
            TriangleSurface::transformed(additionalPointCloud->points(), additionalPointCloud->matrixToWorld()),
            prepared.alignment);

    std::vector<Eigen::Vector3d> vertices;
    try
    {
        const DisplacementField field = deformOnGrid(prepared.fixed, prepared.moving, prepared.grid);
        // The field is indexed by pre-aligned positions, so each point looks up its displacement
        // there, once, before it moves.
        vertices = prepared.moving.vertices;
        for (Eigen::Vector3d& p : vertices)
            p += field.atWorld(p).cast<double>();
        for (Eigen::Vector3d& p : extra)
            p += field.atWorld(p).cast<double>();
    }
    catch (const std::bad_alloc&)
    {
        Log::error(meshRegistrationLogCategory, "Not enough memory for the registration grid");
        return;
    }
    // Checked before anything is written, so a failed run leaves the mesh and the point cloud as
    // they were.
    if (!allFinite(vertices) || !allFinite(extra))
    {
        Log::error(meshRegistrationLogCategory, "The registration result is not finite");
        return;
    }

    // The result is in world, while the mesh stores vertices in its own frame. Its matrix stays
    // unchanged, so the pre-alignment ends up in the vertices too.
    vertices = TriangleSurface::transformed(vertices, m_moving->matrixToWorld().inverse());
    m_moving->beginUpdate();
    for (int i = 0; i < m_moving->numberOfVertices(); ++i)
        m_moving->setVertex(i, vertices[std::size_t(i)]);
    m_moving->endUpdate();
    if (additionalPointCloud && !extra.empty())
    {
        extra = TriangleSurface::transformed(extra, additionalPointCloud->matrixToWorld().inverse());
        additionalPointCloud->beginUpdate();
        for (int i = 0; i < additionalPointCloud->size(); ++i)
            additionalPointCloud->setPoint(i, extra[std::size_t(i)]);
        additionalPointCloud->endUpdate();
    }
    // The next run starts from the deformed mesh.
    m_prepared.reset();
    setStatus(Success);
}
}    // namespace Revududu
