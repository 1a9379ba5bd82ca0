/*
 * Carries mesh and image set details through a Properties group, with a describe function writing
 * and a restore function reading under the same parameter names. Loose vertices travel as world
 * positions, image details as a modality number, one metric flag per frame and a frame count. The
 * restore side checks each value before applying it, and unwritableVertex() tests the same world
 * positions that describeMesh() stores.
 */
#include "io/ArchiveObjectMetadata.h"

#include "platform/data/DataKind.h"
#include "platform/data/Mesh.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/Geometry>
#include <fmt/format.h>

#include <limits>
#include <vector>

namespace Revududu::ArchiveObjectMetadata
{
namespace
{
constexpr const char* looseVerticesName = "looseVertices";
constexpr const char* modalityName = "modality";
constexpr const char* metricName = "metric";
constexpr const char* framesName = "frames";

/// Calls `visit` with each vertex of the mesh and its position in world coordinates, where STL
/// files hold them.
template <class Visit>
void forEachWorldVertex(const Mesh& mesh, Visit&& visit)
{
    const Eigen::Affine3d toWorld(mesh.matrixToWorld());
    for (int v = 0; v < mesh.numberOfVertices(); ++v)
        visit(v, Eigen::Vector3d(toWorld * mesh.vertex(v)));
}

bool isModality(int value)
{
    // A modality missing from this list is written by describeImageSet() but passed over by
    // restoreImageSet(), so a new one has to be added here too.
    for (const Modality known : {Modality::Any, Modality::XRay, Modality::CT, Modality::MRI, Modality::Ultrasound,
                                 Modality::Label})
        if (value == int(known))
            return true;
    return false;
}
}    // namespace

void describeMesh(Properties& group, const Mesh& mesh)
{
    std::vector<bool> used(std::size_t(mesh.numberOfVertices()), false);
    for (int f = 0; f < mesh.numberOfFaces(); ++f)
        for (const std::uint32_t v : mesh.faceVertices(f))
            used[v] = true;
    std::vector<Eigen::Vector3d> loose;
    forEachWorldVertex(mesh, [&](int v, const Eigen::Vector3d& p) {
        if (!used[std::size_t(v)])
            loose.push_back(p);
    });
    // No parameter is written when each vertex belongs to a face, and restoreMesh() takes its
    // absence as success with nothing to add.
    if (!loose.empty())
        group.setParam(looseVerticesName, loose);
}

bool restoreMesh(Mesh& mesh, const Properties& group)
{
    std::vector<Eigen::Vector3d> loose;
    if (!group.hasParam(looseVerticesName))
        return true;
    if (!group.param(looseVerticesName, loose))
        return false;
    // The whole list is checked before the first vertex is added, so a false return leaves the
    // mesh as it was.
    for (const Eigen::Vector3d& p : loose)
        if (!p.allFinite())
            return false;
    mesh.beginUpdate();
    for (const Eigen::Vector3d& p : loose)
        mesh.addVertex(p);
    mesh.endUpdate();
    return true;
}

void describeImageSet(Properties& group, const SharedImageSet& images)
{
    group.setParam(modalityName, images.modality());
    std::vector<int> metric;
    for (int frame = 0; frame < images.size(); ++frame)
        metric.push_back(images.get(frame)->descriptor().isMetric ? 1 : 0);
    group.setParam(metricName, metric);
    group.setParam(framesName, images.size());
}

void restoreImageSet(SharedImageSet& images, const Properties& group)
{
    // The number is checked before the cast, because Modality(modality) would accept one that
    // matches no known enumerator.
    if (int modality = 0; group.param(modalityName, modality) && isModality(modality))
        images.setModality(Modality(modality));
    std::vector<int> metric;
    // Flags are matched to frames by position, so 2 flags for 3 frames are dropped together. The
    // modality set above stays.
    if (!group.param(metricName, metric) || int(metric.size()) != images.size())
        return;
    for (int frame = 0; frame < images.size(); ++frame)
        if (MemImage* mem = images.mem(frame))
            mem->setMetric(metric[std::size_t(frame)] != 0);
}

std::unique_ptr<SharedImageSet> imageSetWithoutFile(const Properties& group)
{
    // Starting at -1 keeps a missing count apart from a stored 0: only a readable 0 gives a set,
    // while 3 or no count gives null.
    int frames = -1;
    if (!group.param(framesName, frames) || frames != 0)
        return nullptr;
    return std::make_unique<SharedImageSet>();
}

std::string unwritableVertex(const Mesh& mesh)
{
    std::string reason;
    forEachWorldVertex(mesh, [&](int v, const Eigen::Vector3d& p) {
        // The negated comparison also refuses a maximum that is NaN, since comparing with NaN
        // gives false. A coordinate of 1e39 is refused too, being above the float limit of about
        // 3.4e38. Only the first such vertex is reported.
        if (reason.empty() && !(p.cwiseAbs().maxCoeff() <= double(std::numeric_limits<float>::max())))
        {
            const Eigen::Vector3d local = mesh.vertex(v);
            reason = fmt::format("its vertex {}, at ({:g}, {:g}, {:g}) in its own frame, has no position in world "
                                 "coordinates that STL's single-precision numbers can hold",
                                 v, local.x(), local.y(), local.z());
        }
    });
    return reason;
}

}    // namespace Revududu::ArchiveObjectMetadata
