/*
 * Builds a structure deformation in two ways. From two structures, objects are paired by key, each
 * pair yields a part under an identity global part, and the common motion is factored out at the
 * end. From a dense deformation, every object's points are pushed through a sampled displacement
 * field and the dense part's similarity, and the parts are made from the points before and after.
 * The sampler reads float fields directly from memory and leaves other element types to the field
 * itself.
 */
#include "model/AnatomicalStructure.h"
#include "model/AnatomicalStructureDeformation.h"
#include "model/StoredValue.h"
#include "model/StructureObjectPoints.h"
#include "platform/core/InterpolationTemplateWrapper.h"
#include "platform/core/Log.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/GlDenseDeformation.h"
#include "platform/image/TypedImage.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

// Building a structure deformation from a pair of structures, or from a dense deformation.
namespace Revududu
{
namespace
{
using RivizedPlugin::ContentType;

bool hasPoints(const Mesh& mesh)
{
    return mesh.numberOfVertices() > 0;
}
bool hasPoints(const PointCloud& cloud)
{
    return cloud.size() > 0;
}
bool hasPoints(const Graph& graph)
{
    return graph.nodeCount() > 0;
}
bool hasPoints(const Spline& spline)
{
    return !spline.getPoints().empty();
}

// One pointwise part per source object with points whose key the target holds; an existing
// part stays. True when any object paired up.
template <class T>
bool pairObjects(const KeyValueStore<std::unique_ptr<T>>& target, const KeyValueStore<std::unique_ptr<T>>& source,
                 bool rigid, AnatomicalStructureDeformation::PointwiseDeformations& parts)
{
    bool paired = false;
    for (const auto& [key, entry] : source)
    {
        // An entry without a valid value is treated like a missing object, and both cases are
        // skipped below.
        const T* object = entry.valid() ? entry.value().get() : nullptr;
        const T* counterpart = storedObject(target, key);
        if (!object || !counterpart || !hasPoints(*object))
            continue;
        // The target's object comes first and the source's second; swapping them would reverse the
        // motion.
        parts.try_emplace(key, *counterpart, *object, rigid);
        paired = true;
    }
    return paired;
}

// Samples a point displacement field: trilinear between voxel centres, each voxel coordinate
// clamped to the grid, values read through the image's intensity mapping.
class PointFieldSampler
{
public:
    explicit PointFieldSampler(const GlDenseDeformation& field)
        : m_field(field)
        , m_image(field.displacementField())
        , m_descriptor(m_image.descriptor())
        , m_worldToPixel(m_image.descriptorWorld().worldToPixelMatrix())
    {
        const MemImage* mem = m_image.mem();
        // The raw pointer is taken only for float voxels with 3 to 16 channels: three are needed
        // for a vector, and the sum buffer in displacement() has room for 16. Otherwise it stays
        // null, which selects the slower path.
        if (mem && m_descriptor.pixelType == PixelType::Float && m_descriptor.channels >= 3 &&
            m_descriptor.channels <= maxChannels)
            m_floats = static_cast<const TypedImage<float>*>(mem)->pointer();
    }

    Eigen::Vector3d displacement(const Eigen::Vector3d& world) const
    {
        // Fields of other element types are read by the field's own interpolation.
        if (!m_floats || m_descriptor.numberOfElements() == 0)
            return m_field.transformPoint(world) - world;
        const Eigen::Vector3d pixel = (m_worldToPixel * world.homogeneous()).head<3>();
        const Eigen::Vector3i dims = m_descriptor.dimensions();
        Eigen::Vector3d t;
        Eigen::Vector3i lower;
        for (int a = 0; a < 3; ++a)
        {
            // NaN becomes 0 first, because clamp would pass it through and converting it to int is
            // undefined. With 10 voxels on an axis, 3.25 gives lower 3 and t 0.25, while 12.4 is
            // clamped to 9 and gives lower 9 and t 0.
            const double clamped = std::clamp(std::isnan(pixel[a]) ? 0.0 : pixel[a], 0.0, double(dims[a] - 1));
            lower[a] = std::min(int(clamped), dims[a] - 1);
            t[a] = clamped - double(lower[a]);
        }
        // Counts voxels, not floats, with x running fastest: in a 10 × 20 × 5 grid, voxel (3, 2,
        // 1) is (1 · 20 + 2) · 10 + 3 = 223. Widening before the multiplication keeps large grids
        // from overflowing int.
        const std::int64_t index = (std::int64_t(lower.z()) * dims.y() + lower.y()) * dims.x() + lower.x();
        double sum[maxChannels] = {};
        Math::Interpolation::Impl::TemplateWrapper<float, 2, 2>::interpolationStep(
            t, Eigen::Vector3d::Ones() - t, dims, m_floats, m_descriptor.channels, index, 1, 1.0, sum);
        // Mapping the interpolated sum equals mapping each voxel first, since the mapping is
        // affine and the weights add up to 1. A stored 30 with scale 10 and shift 1 reads as 30 /
        // 10 - 1 = 2.
        return Eigen::Vector3d(sum[0], sum[1], sum[2]) / m_descriptor.scale - Eigen::Vector3d::Constant(m_descriptor.shift);
    }

private:
    static constexpr int maxChannels = 16;

    // The field and its image are held by reference, so the field must outlive the sampler. The
    // declaration order matters too: the descriptor and the matrix are initialised from m_image.
    const GlDenseDeformation& m_field;
    const SharedImage& m_image;
    ImageDescriptor m_descriptor;
    Eigen::Matrix4d m_worldToPixel;
    const float* m_floats = nullptr;
};
}    // namespace

std::optional<AnatomicalStructureDeformation> AnatomicalStructureDeformation::create(const AnatomicalStructure& target, const AnatomicalStructure& source,
                                               bool rigid)
{
    AnatomicalStructureDeformation result{ScaledIso3()};
    bool paired = pairObjects(target.meshes(), source.meshes(), rigid, result.meshDeformations);
    // The |= evaluates its right side even when a pair was already found; a short-circuiting ||
    // would leave the later kinds out.
    paired |= pairObjects(target.pointClouds(), source.pointClouds(), rigid, result.pointCloudDeformations);
    paired |= pairObjects(target.graphs(), source.graphs(), rigid, result.graphDeformations);
    paired |= pairObjects(target.splines(), source.splines(), rigid, result.splineDeformations);
    for (const auto& [key, entry] : source.keypoints())
    {
        if (!entry.valid() || !target.keypoints().has(key) || !target.keypoints()[key].valid())
            continue;
        const Eigen::Vector3d& position = entry.value();
        // The global part is still the identity here, so position plus displacement is exactly the
        // target: from (1, 2, 3) to (4, 2, 3) gives (3, 0, 0).
        result.keypointDisplacements.try_emplace(key, position, target.keypoints()[key].value() - position);
        paired = true;
    }
    if (!paired)
        return std::nullopt;
    // Runs after every part is in place, because the average is taken over all of them.
    result.factorOutCommonLinearPart(rigid);
    return result;
}

std::optional<AnatomicalStructureDeformation> AnatomicalStructureDeformation::create(AnatomicalStructureDenseDeformation dense,
                                               const AnatomicalStructure& structure, bool rigid)
{
    AnatomicalStructureDeformation result{ScaledIso3()};
    result.denseDeformation.emplace(std::move(dense));
    // Asked of the dense part after its move into the result, since the returned pointer has to
    // stay valid while the sampler uses it.
    const GlDenseDeformation* field = result.denseDeformation->pointDeformation(true);
    if (!field)
    {
        Log::log(Log::Error, "", "Could not get point deformation");
        return std::nullopt;
    }
    const PointFieldSampler sampler(*field);
    // This similarity goes into each moved point, while the result's own global part stays the
    // identity; setting it there as well would apply it twice.
    const ScaledIso3 similarity = result.denseDeformation->globalPart;
    // Taking the points by value leaves the caller's list unmoved, which is needed because the
    // parts are built from both lists. With u(p) = (2, 0, 0) and a similarity that only doubles,
    // (10, 0, 0) moves to (24, 0, 0).
    auto displace = [&](std::vector<Eigen::Vector3d> points) {
        for (Eigen::Vector3d& p : points)
            p = similarity * Eigen::Vector3d(p + sampler.displacement(p));
        return points;
    };
    auto deformObjects = [&](const auto& store, ContentType type, AnatomicalStructureDeformation::PointwiseDeformations& parts) {
        for (const auto& [key, entry] : store)
        {
            const std::vector<Eigen::Vector3d> points = RivizedPluginUtils::getObjectAsVector(structure, key, type);
            parts.insert_or_assign(key, AnatomicalStructurePointwiseDeformation(displace(points), points, rigid));
        }
    };
    deformObjects(structure.meshes(), ContentType::Meshes, result.meshDeformations);
    deformObjects(structure.pointClouds(), ContentType::PointClouds, result.pointCloudDeformations);
    deformObjects(structure.graphs(), ContentType::Graphs, result.graphDeformations);
    deformObjects(structure.splines(), ContentType::Splines, result.splineDeformations);
    for (const auto& [key, entry] : structure.keypoints())
    {
        const std::vector<Eigen::Vector3d> points =
            RivizedPluginUtils::getObjectAsVector(structure, key, ContentType::Keypoints);
        // Guards the front() calls below, which are undefined on an empty list.
        if (points.empty())
            continue;
        const Eigen::Vector3d moved = displace({points.front()}).front();
        result.keypointDisplacements.try_emplace(key, points.front(), moved - points.front());
    }
    return result;
}
}    // namespace Revududu
