/*
 * Carries a whole structure, store by store, through one similarity frame built from the transform
 * and the deformation's global part. The short overloads forward to the full one, which packs its
 * arguments into a context and passes that to a helper for each kind of content. Splines, graphs,
 * point clouds and meshes share one loop and differ in the call that moves their points. Source
 * and target may be the same structure, so the helpers finish reading a value before replacing it.
 * Stored deformations go through a separate overload that rewrites them for the moved frame.
 */
#include "model/ApplyStructureDeformation.h"

#include "model/AnatomicalStructure.h"
#include "model/ApplyPointwiseDeformation.h"
#include "model/ApplyScaledIso3.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/data/Spline.h"
#include "platform/image/SharedImageSet.h"

#include <Eigen/LU>

#include <memory>
#include <string_view>

namespace Revududu
{
namespace
{
// How one structure's objects are written into another (or into itself).
struct Application
{
    // These refer to the caller's objects, while the frame and the flag are held by value; the
    // context must not outlive the call that builds it.
    const AnatomicalStructure& source;
    AnatomicalStructure& target;
    const AnatomicalStructureDeformation& deformation;
    ScaledIso3 frame;    // A = T · D.globalPart
    bool createMissingObjects;

    // Compares addresses, not contents: an equal copy still counts as another structure.
    bool inPlace() const { return &source == &target; }

    // Whether a keypoint, plane or stored deformation under the key is written.
    template <class T>
    bool writes(const KeyValueStore<T>& targetStore, const std::string& key) const
    {
        return createMissingObjects || targetStore.has(key);
    }

    template <class T>
    void copyAttributes(const typename KeyValueStore<T>::Entry& from, KeyValueStore<T>& to, const std::string& key) const
    {
        // In place the entry already carries these attributes, so no modification is made for it.
        if (inPlace() || !to.has(key))
            return;
        const Properties& attributes = from.attributes();
        to[key].modify([&](Properties& written) { written = attributes; });
    }
};

void applyToKeypoints(const Application& a)
{
    for (const auto& [key, entry] : a.source.keypoints())
    {
        if (!entry.valid() || !a.writes(a.target.keypoints(), key))
            continue;
        const auto displacement = a.deformation.keypointDisplacements.find(key);
        // The entry's second half is the displacement; its stored position is not consulted. The
        // displacement is added before the frame applies, so the frame's rotation and scale act on
        // it too.
        const Eigen::Vector3d moved = displacement == a.deformation.keypointDisplacements.end()
                                          ? a.frame * entry.value()
                                          : a.frame * Eigen::Vector3d(entry.value() + displacement->second.second);
        a.target.keypoints()[key] = moved;
        a.copyAttributes(entry, a.target.keypoints(), key);
    }
}

void applyToPlanes(const Application& a)
{
    // A plane v holds the points x with v · x = 0 in homogeneous form. Moved points are y = A x,
    // so v must become the transposed inverse of A times v. Shifting by 5 along z turns the plane
    // z = 2, (0, 0, 1, -2), into (0, 0, 1, -7), which is z = 7. With a scale s the normal comes
    // out 1/s times as long.
    const Eigen::Matrix4d transposedInverse = a.frame.inverse().toMatrix().transpose();
    for (const auto& [key, entry] : a.source.planes())
    {
        if (!entry.valid() || !a.writes(a.target.planes(), key))
            continue;
        a.target.planes()[key].replace(transposedInverse * entry.value());
        a.copyAttributes(entry, a.target.planes(), key);
    }
}

// Deforms one source object into the target's (created as a copy first when missing and asked
// for); false when the deformation could not be applied.
template <class T, class Apply>
bool applyToObjects(const Application& a, const KeyValueStore<std::unique_ptr<T>>& sourceStore,
                    KeyValueStore<std::unique_ptr<T>>& targetStore,
                    const AnatomicalStructureDeformation::PointwiseDeformations& parts, Apply apply)
{
    bool succeeded = true;
    for (const auto& [key, entry] : sourceStore)
    {
        const T* object = entry.valid() ? entry.value().get() : nullptr;
        if (!object)
            continue;
        // An entry that is invalid or holds a null pointer counts as missing, just like an absent
        // key. In place this is true for every object that gets here, so the store being walked
        // gains no entry.
        const bool present = targetStore.has(key) && targetStore[key].valid() && targetStore[key].value();
        if (!present)
        {
            if (!a.createMissingObjects)
                continue;
            // The copy gives the target the same topology and point count, which the point-wise
            // overloads demand; its points are then overwritten from the source.
            targetStore.set(key, std::make_unique<T>(*object));
        }
        const auto part = parts.find(key);
        const AnatomicalStructurePointwiseDeformation* pointwise = part == parts.end() ? nullptr : &part->second;
        // The call stands left of && so that it runs even after an earlier object failed; swapped,
        // one failure would skip all later objects.
        succeeded = apply(*object, pointwise, *targetStore[key].value()) && succeeded;
        a.copyAttributes(entry, targetStore, key);
    }
    return succeeded;
}

// Without a part of its own, an object moves by the frame alone.
template <class T>
auto applyFramed(const Application& a)
{
    // The lambda keeps a reference to the context, so it may be used only while that context
    // lives.
    return [&a](const T& object, const AnatomicalStructurePointwiseDeformation* part, T& written) {
        if (part)
            return applyDeformation(object, a.frame * *part, written);
        // Without displacements the check for one vector per point passes, leaving a differing
        // point count between source and target as the reason for refusal.
        return applyDeformation(object, AnatomicalStructurePointwiseDeformation(a.frame, std::nullopt), written);
    };
}

void applyToImages(const Application& a, bool skipTemporaryImages)
{
    static constexpr std::string_view temporaryPrefix = "Registration::";
    for (const auto& [key, entry] : a.source.images())
    {
        const SharedImageSet* set = entry.valid() ? entry.value().get() : nullptr;
        if (!set || (skipTemporaryImages && key.starts_with(temporaryPrefix)))
            continue;
        auto& targetStore = a.target.images();
        const bool present = targetStore.has(key) && targetStore[key].valid() && targetStore[key].value();
        if (!present)
        {
            if (!a.createMissingObjects)
                continue;
            targetStore.set(key, set->clone(SharedImageSet::CloneIndependent));
        }
        // Target matrices are computed from the source's, not from their own, so a fresh clone and
        // an older target end in the same place. The result is dropped: a set of another image
        // count does not make the whole application fail.
        applyScaledIso3(*set, a.frame, *targetStore[key].value(), std::nullopt);
        a.copyAttributes(entry, targetStore, key);
    }
}

void applyToStoredDeformations(const Application& a, const ScaledIso3& transform)
{
    for (const auto& [key, entry] : a.source.deformations())
    {
        if (!entry.valid() || !a.writes(a.target.deformations(), key))
            continue;
        // Built completely in a local object before the entry is replaced, since in place that
        // entry is also the one being read.
        AnatomicalStructureDeformation reexpressed{ScaledIso3()};
        applyDeformation(entry.value(), transform, a.deformation, reexpressed);
        a.target.deformations()[key].replace(std::move(reexpressed));
    }
}

void reexpress(AnatomicalStructureDeformation::PointwiseDeformations& parts, const ScaledIso3& frame,
               const Eigen::Matrix3d& linear)
{
    // Frames that only translate (the common case of a structure written in place or into its
    // copy) leave the vectors as they are: no pass over what may be millions of them.
    const bool turnsVectors = linear != Eigen::Matrix3d::Identity();
    for (auto& [key, part] : parts)
    {
        // With X the frame, a part x → L(x + d) must become one that takes X(x) to X(L(x + d)).
        // Conjugation gives X L X⁻¹, and X(x) plus the turned and scaled d equals X(x + d), so
        // both changes belong together. Scale 2 without rotation turns d = (1, 0, 0) into (2, 0,
        // 0).
        part.linearPart = part.linearPart.conjugate(frame);
        if (part.displacements && !part.displacements->empty() && turnsVectors)
            Eigen::Map<Eigen::Matrix3Xd>(part.displacements->front().data(), 3, Eigen::Index(part.displacements->size()))
                .applyOnTheLeft(linear);
    }
}
}    // namespace

bool applyDeformation(const AnatomicalStructureDeformation& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructureDeformation& out)
{
    // Taken by value before out is written; neither transform nor deformation is read afterwards.
    const ScaledIso3 frame = transform * deformation.globalPart;
    // A similarity without a centre is a pure translation: it turns no vector.
    const Eigen::Matrix3d linear = frame.center ? Eigen::Matrix3d(frame.scale * frame.rotation)
                                                : Eigen::Matrix3d::Identity();

    out.globalPart = source.globalPart.conjugate(frame);
    if (&out != &source)
    {
        out.meshDeformations = source.meshDeformations;
        out.pointCloudDeformations = source.pointCloudDeformations;
        out.graphDeformations = source.graphDeformations;
        out.splineDeformations = source.splineDeformations;
        out.keypointDisplacements = source.keypointDisplacements;
    }

    for (auto* parts : {&out.meshDeformations, &out.pointCloudDeformations, &out.graphDeformations,
                        &out.splineDeformations})
        reexpress(*parts, frame, linear);
    for (auto& [key, entry] : out.keypointDisplacements)
    {
        auto& [position, displacement] = entry;
        // Both ends are moved and subtracted, which cancels the translation. Scale 2 about the
        // origin plus a shift of 5 along x takes p = 1, d = 2 to p = 7 and d = 11 - 7 = 4. The
        // displacement must be rewritten first, because it still needs the old position.
        const Eigen::Vector3d moved = frame * position;
        displacement = frame * Eigen::Vector3d(position + displacement) - moved;
        position = moved;
    }
    return true;
}
}    // namespace Revududu

namespace Revududu
{
bool applyDeformation(const AnatomicalStructure& source, const AnatomicalStructureDeformation& deformation,
                      AnatomicalStructure& target, bool createMissingObjects, bool skipTemporaryImages)
{
    return applyDeformation(source, ScaledIso3(), deformation, target, createMissingObjects, skipTemporaryImages);
}

bool applyDeformation(const AnatomicalStructure& source, const AnatomicalStructureDeformation& deformation,
                      AnatomicalStructure& target, const StructureApplication& choices)
{
    return applyDeformation(source, ScaledIso3(), deformation, target, choices);
}

bool applyDeformation(const AnatomicalStructure& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructure& target,
                      const StructureApplication& choices)
{
    return applyDeformation(source, transform, deformation, target, choices.createMissingObjects,
                            choices.skipTemporaryImages);
}

bool applyDeformation(const AnatomicalStructure& source, const ScaledIso3& transform,
                      const AnatomicalStructureDeformation& deformation, AnatomicalStructure& target,
                      bool createMissingObjects, bool skipTemporaryImages)
{
    const Application a{source, target, deformation, transform * deformation.globalPart, createMissingObjects};
    // Fixed before anything is written, because in place the source's matrix is the one replaced
    // at the end.
    const Eigen::Matrix4d matrixToWorld = a.frame.toMatrix() * source.matrixToWorld();

    applyToKeypoints(a);
    applyToPlanes(a);
    bool succeeded = applyToObjects(a, source.splines(), target.splines(), deformation.splineDeformations,
                                    applyFramed<Spline>(a));
    succeeded = applyToObjects(a, source.graphs(), target.graphs(), deformation.graphDeformations,
                               applyFramed<Graph>(a)) &&
                succeeded;
    succeeded = applyToObjects(a, source.pointClouds(), target.pointClouds(), deformation.pointCloudDeformations,
                               applyFramed<PointCloud>(a)) &&
                succeeded;
    // Meshes take the frame and their part separately.
    succeeded = applyToObjects(a, source.meshes(), target.meshes(), deformation.meshDeformations,
                               [&a](const Mesh& mesh, const AnatomicalStructurePointwiseDeformation* part, Mesh& written) {
                                   // This overload multiplies the frame with the part's linear
                                   // part itself, so no combined part is built here.
                                   if (part)
                                       return applyDeformation(mesh, a.frame, *part, written);
                                   return applyDeformation(
                                       mesh, AnatomicalStructurePointwiseDeformation(a.frame, std::nullopt), written);
                               }) &&
                succeeded;
    applyToImages(a, skipTemporaryImages);
    applyToStoredDeformations(a, transform);
    // Comes last, with false so that the objects stay where the steps above put them instead of
    // moving a second time.
    target.setMatrixToWorld(matrixToWorld, false);
    return succeeded;
}
}    // namespace Revududu
