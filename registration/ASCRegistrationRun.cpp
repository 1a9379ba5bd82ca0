/*
 * Carries a registration from the unchanged moving collection to a result deformation and applies
 * it. compute() checks the parameters, restores the initial state through reset() and calls
 * refine(), which clones the moving collection, lets the methods change the clone in turn, derives
 * one deformation from the outcome, filters it and applies it as the mode asks. The stages share
 * the working collection, which m_output owns and m_working points to, and the result deformation,
 * which interpolate() and the mapping functions use later. A failing stage sets the status and
 * ends the run, so later stages can rely on earlier ones.
 */
#include "registration/ASCRegistration.h"

#include "deformation/ApplyASCDeformation.h"
#include "deformation/ApplyCollectionDeformation.h"
#include "deformation/AverageCollectionDeformations.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Log.h"
#include "platform/core/Progress.h"
#include "platform/image/SharedImageSet.h"

#include <string>
#include <utility>
#include <vector>

namespace Revududu
{
namespace
{
const char* const registrationRunLogCategory = "RivizedPlugin.ASCRegistration";
const char* const temporaryPrefix = "Registration::";

/// Takes out and destroys every entry whose key begins with the prefix.
template <class Store>
void removeKeysWithPrefix(Store& store, const std::string& prefix)
{
    // The keys are copied out first because take() removes entries from the store that the loop is
    // walking through.
    std::vector<std::string> keys;
    for (const auto& entry : store)
        if (entry.first.starts_with(prefix))
            keys.push_back(entry.first);
    for (const std::string& key : keys)
        store.take(key);
}

/// Takes out and destroys every entry of `target` whose key `reference` lacks.
template <class Store>
void keepKeysOf(const Store& reference, Store& target)
{
    std::vector<std::string> keys;
    for (const auto& entry : target)
        if (!reference.has(entry.first))
            keys.push_back(entry.first);
    for (const std::string& key : keys)
        target.take(key);
}

/// Removes, from every structure of the collection (not from the collection's own stores), the
/// objects whose key begins with the prefix; planes stay.
void clearTemporaryObjects(AnatomicalStructureCollection& collection, const std::string& prefix)
{
    for (AnatomicalStructure* structure : collection.anatomicalStructures())
    {
        removeKeysWithPrefix(structure->pointClouds(), prefix);
        removeKeysWithPrefix(structure->images(), prefix);
        removeKeysWithPrefix(structure->keypoints(), prefix);
        removeKeysWithPrefix(structure->meshes(), prefix);
        removeKeysWithPrefix(structure->graphs(), prefix);
        removeKeysWithPrefix(structure->splines(), prefix);
        removeKeysWithPrefix(structure->deformations(), prefix);
    }
}

/// Removes the objects of `target` whose key the store of the same kind of `reference` lacks;
/// deformations stay.
void filterAS(const AnatomicalStructure& reference, AnatomicalStructure& target)
{
    keepKeysOf(reference.keypoints(), target.keypoints());
    keepKeysOf(reference.planes(), target.planes());
    keepKeysOf(reference.splines(), target.splines());
    keepKeysOf(reference.meshes(), target.meshes());
    keepKeysOf(reference.images(), target.images());
    keepKeysOf(reference.pointClouds(), target.pointClouds());
    keepKeysOf(reference.graphs(), target.graphs());
}

ASCDeformation identityDeformation()
{
    return ASCDeformation(ScaledIso3(std::nullopt));
}

/// Sets every linear part inside the structure deformations to the identity, keeping the
/// displacements.
void dropLocalLinearParts(ASCDeformation& deformation)
{
    for (auto& [identifier, structure] : deformation.structureDeformations)
    {
        // Linear motion sits at three levels: the structure, its objects and the dense field. One
        // left in place would still move the structure although local linear motion was
        // deselected.
        structure.globalPart = ScaledIso3(std::nullopt);
        for (auto* objects : {&structure.meshDeformations, &structure.pointCloudDeformations,
                              &structure.graphDeformations, &structure.splineDeformations})
            for (auto& [key, pointwise] : *objects)
                pointwise.linearPart = ScaledIso3(std::nullopt);
        if (structure.denseDeformation)
            structure.denseDeformation->globalPart = ScaledIso3(std::nullopt);
    }
}

/// Removes every displacement from the structure deformations, keeping their linear parts.
void dropDisplacements(ASCDeformation& deformation)
{
    for (auto& [identifier, structure] : deformation.structureDeformations)
    {
        for (auto* objects : {&structure.meshDeformations, &structure.pointCloudDeformations,
                              &structure.graphDeformations, &structure.splineDeformations})
            for (auto& [key, pointwise] : *objects)
                pointwise.displacements.reset();
        if (structure.denseDeformation)
            structure.denseDeformation->zeroDeformations();
        for (auto& [key, displacement] : structure.keypointDisplacements)
            displacement.second = Eigen::Vector3d::Zero();
    }
}
}    // namespace

AnatomicalStructureCollection& ASCRegistration::initialCollection() const
{
    return m_initialMoving ? *m_initialMoving : m_moving;
}

void ASCRegistration::compute()
{
    if (!parametersWithinRange(registrationRunLogCategory))
        return;
    if (const std::optional<std::string> refusal = oversizedWeightGrid())
    {
        Log::error(registrationRunLogCategory, *refusal);
        setStatus(Error);
        return;
    }
    // The clone must be taken before the first run moves the collection, and just once: taken
    // again in a second run it would hold the moved state, and reset() could no longer return to
    // the start.
    if (registrationMode.value() == MoveMoving && !m_initialMoving)
        m_initialMoving = m_moving.cloneCollection();
    reset();
    refine();
    // refine() reports failure through the status alone, so this clean-up also follows a failed
    // run. Inside the class the plain name means the parameter, hence the qualified calls to the
    // free function.
    if (clearTemporaryObjects.value())
    {
        Revududu::clearTemporaryObjects(m_fixed, temporaryPrefix);
        Revududu::clearTemporaryObjects(m_moving, temporaryPrefix);
        if (m_initialMoving)
            Revududu::clearTemporaryObjects(*m_initialMoving, temporaryPrefix);
        if (m_output)
            Revududu::clearTemporaryObjects(*m_output, temporaryPrefix);
    }
}

void ASCRegistration::reset()
{
    if (m_initialMovingImage && m_movingImage)
        for (int i = 0; i < m_movingImage->size(); ++i)
        {
            // Images added since the initial state was kept have no stored matrix: with two kept
            // and three present, image 2 keeps its matrix and still loses its deformation.
            if (i < m_initialMovingImage->size())
                m_movingImage->setMatrix(m_initialMovingImage->matrix(i), i);
            m_movingImage->setDeformation(nullptr, i);
        }
    // m_moving refers to the caller's collection, so its content is rewritten in place by applying
    // the identity to the clone. Creating missing objects and structures brings back what was
    // removed from it since.
    if (m_initialMoving)
        applyDeformation(*m_initialMoving, identityDeformation(), m_moving,
                         {.createMissingObjects = true,
                          .createMissingAnatomicalStructures = true,
                          .skipTemporaryImages = clearTemporaryObjects.value()});
    Revududu::clearTemporaryObjects(m_fixed, temporaryPrefix);
    if (m_initialMoving)
        Revududu::clearTemporaryObjects(*m_initialMoving, temporaryPrefix);
    m_resultDeformation.reset();
    // When the host has taken the output, m_output is already empty and that collection stays
    // alive; forgetWorking() then just drops the pointer to it.
    m_output.reset();
    forgetWorking();
}

void ASCRegistration::forgetWorking()
{
    m_working = nullptr;
    if (m_handedOverWatch)
        m_handedOverWatch->disconnect();
    m_handedOverWatch.reset();
}

void ASCRegistration::prepareWorkingCollection()
{
    std::unique_ptr<AnatomicalStructureCollection> clone = m_moving.cloneCollection();
    for (AnatomicalStructure* structure : clone->anatomicalStructures())
        structure->deformations().clear();
    // A collection is itself accepted as a structure here, so this pass handles the objects filed
    // on the collection; those of its structures follow below, once unmatched structures are gone.
    if (!createMissingObjects.value())
        filterAS(m_fixed, *clone);
    if (!createMissingAnatomicalStructures.value())
    {
        // An empty counterpart counts as none, since it offers nothing to register onto.
        // Identifiers are gathered first so that no structure is taken out during the walk.
        std::vector<std::string> unmatched;
        for (const AnatomicalStructure* structure : std::as_const(*clone).anatomicalStructures())
        {
            const AnatomicalStructure* counterpart = m_fixed.anatomicalStructureByIdentifier(structure->identifier());
            if (!counterpart || counterpart->empty())
                unmatched.push_back(structure->identifier());
        }
        for (const std::string& identifier : unmatched)
            clone->takeAnatomicalStructure(clone->anatomicalStructureByIdentifier(identifier));
    }
    if (!createMissingObjects.value())
        for (AnatomicalStructure* structure : clone->anatomicalStructures())
        {
            // With createMissingAnatomicalStructures set, structures without a usable counterpart
            // are still here; they skip the filter and keep their objects, where an empty
            // counterpart would have stripped them.
            const AnatomicalStructure* counterpart = m_fixed.anatomicalStructureByIdentifier(structure->identifier());
            if (counterpart && !counterpart->empty())
                filterAS(*counterpart, *structure);
        }
    m_output = std::move(clone);
    m_working = m_output.get();
}

void ASCRegistration::refine()
{
    if (m_registrationSequence.empty())
    {
        Log::error(registrationRunLogCategory, "Registration method sequence is empty. No registration will be performed.");
        setStatus(Error);
        return;
    }
    prepareWorkingCollection();
    std::optional<ASCDeformation> lastDeformation;
    if (!runSequence(lastDeformation))
        return;
    if (registrationMode.value() == RawResult)
    {
        setStatus(Success);
        return;
    }
    formResultDeformation(std::move(lastDeformation));
    filterResultDeformation();
    applyResult();
}

bool ASCRegistration::runSequence(std::optional<ASCDeformation>& lastDeformation)
{
    const int count = int(m_registrationSequence.size());
    Progress::Task task(progress(), count, "Running registrations...");
    AnatomicalStructureCollection& initial = initialCollection();
    for (int i = 0; i < count; ++i)
    {
        // Just the last method's deformation may survive. When a Deformation step is followed by
        // an InPlace step, the first one's deformation would miss the later change, so it is
        // dropped and the result is formed by comparing collections instead.
        lastDeformation.reset();
        task.setCurrentStep(i);
        if (task.wasCanceled())
        {
            setStatus(Error);
            return false;
        }
        ASCRegistrationMethod& method = *m_registrationSequence[i];
        method.progress = progress();
        method.rigid = rigid.value();
        // Exceptions from the method pass through; its sink must not outlive the run then.
        struct ProgressReset
        {
            ASCRegistrationMethod& method;
            ~ProgressReset() { method.progress = nullptr; }
        } progressReset{method};
        ASCRegistrationMethod::DeformationResult result = method.computeRegistrationAsDeformation(m_fixed, *m_working,
                                                                                                  initial);
        bool failed = false;
        switch (result.status)
        {
        case ASCRegistrationMethod::Deformation:
            lastDeformation = std::move(result.deformation);
            // The deformation starts from the initial collection, not from the current working
            // state, so applying it there avoids counting earlier steps twice: after a 5 mm step,
            // a returned shift of 7 mm puts the working collection at 7 mm, not 12.
            applyDeformation(initial, *lastDeformation, *m_working, {.createMissingObjects = true});
            break;
        case ASCRegistrationMethod::InPlace: failed = !method.computeRegistration(m_fixed, *m_working); break;
        case ASCRegistrationMethod::Failure: failed = true; break;
        default: break;
        }
        if (failed)
        {
            Log::error(registrationRunLogCategory, "Registration method " + method.name() + " failed, aborting.");
            setStatus(Error);
            return false;
        }
    }
    task.setCurrentStep(count);
    return true;
}

void ASCRegistration::formResultDeformation(std::optional<ASCDeformation> lastDeformation)
{
    const int mode = registrationMode.value();
    // A deformation returned by the last method is used directly in these two modes. Otherwise,
    // after an in-place last step or in mode 3, the result is built from the working collection
    // and the collection it started from.
    if (lastDeformation && (mode == MoveMoving || mode == CreateCopy))
    {
        if (!m_resultDeformation)
            m_resultDeformation = identityDeformation();
        m_resultDeformation->merge(std::move(*lastDeformation));
    }
    else if (mode == MoveMoving)
        m_resultDeformation.emplace(*m_working, initialCollection(), rigid.value(), false);
    else
        m_resultDeformation.emplace(*m_working, m_moving, rigid.value(), false);
}

void ASCRegistration::filterResultDeformation()
{
    const AnatomicalStructureCollection* reference = &initialCollection();
    ASCDeformation& result = *m_resultDeformation;
    const auto factor = [&] {
        result.factorOutCommonLinearPart(true, rigid.value(), reference);
        if (globalUnitScaling.value())
            result.moveScaleToChildren(reference);
    };
    // The first split collects the motion common to the structures in the linear part, so that
    // global and local shares can be kept or dropped separately below.
    factor();
    const int type = registrationType.value();
    const bool globalLinear = type & AnatomicalStructureRegistration::GlobalLinear;
    const bool localLinear = type & AnatomicalStructureRegistration::LocalLinear;
    const bool deformable = type & AnatomicalStructureRegistration::Deformable;
    if (!globalLinear)
        result.setLinearPartIdentity();
    // For GlobalLinear alone, the linear part stays and the next test clears the structure
    // deformations. For Deformable alone, the linear part has become the identity, this step
    // resets the local ones, and the displacements remain.
    if (!localLinear && deformable)
        dropLocalLinearParts(result);
    if (!localLinear && !deformable)
        result.structureDeformations.clear();
    if (!deformable)
        dropDisplacements(result);
    // Dropping parts can change what the structures have in common, so the split made above may no
    // longer fit and is made again.
    factor();
    result.clean(1e-6);
}

void ASCRegistration::applyResult()
{
    // In CreateCopy the working collection still shows the unfiltered registration; applying the
    // filtered result to it from the moving collection replaces that state.
    const int mode = registrationMode.value();
    if (mode == MoveMoving)
    {
        // Warping the image set comes first, so that a failure returns before the moving
        // collection has moved.
        if (m_movingImage && !deformMoving())
        {
            setStatus(Error);
            return;
        }
        applyDeformation(initialCollection(), *m_resultDeformation, m_moving, createMissingObjects.value(),
                         createMissingAnatomicalStructures.value(), clearTemporaryObjects.value());
        m_output.reset();
        forgetWorking();
    }
    else if (mode == CreateCopy)
        applyDeformation(m_moving, *m_resultDeformation, *m_working, createMissingObjects.value(),
                         createMissingAnatomicalStructures.value(), clearTemporaryObjects.value());
    else
    {
        // This is mode 3, since refine() returned earlier for RawResult: the deformation stays
        // available and no collection is handed out.
        m_output.reset();
        forgetWorking();
    }
    setStatus(Success);
}

void ASCRegistration::interpolate(double t, bool includeLinear, AnatomicalStructureCollection* target)
{
    const int mode = registrationMode.value();
    if (!target)
        target = mode == MoveMoving ? &m_moving : m_working;
    if (!m_resultDeformation || !target)
        return;
    // The result has to be applied to the state it was formed from: after a MoveMoving run the
    // moving collection has already moved, so the clone serves. The other modes leave this null
    // and end below.
    const AnatomicalStructureCollection* source = nullptr;
    if (mode == CreateCopy)
        source = &m_moving;
    else if (mode == MoveMoving)
        source = m_initialMoving.get();
    if (!source)
        return;
    ASCDeformation result = m_resultDeformation->clone();
    if (!includeLinear)
        result.setLinearPartIdentity();
    const ASCDeformation identity = identityDeformation();
    // The weights sum to 1: t = 0.25 mixes 0.75 of the identity with 0.25 of the result, 0 gives
    // the source state and 1 the full result. t is not clamped, so 1.5 gives weights of -0.5 and
    // 1.5.
    const ASCDeformation average = averageDeformations(std::vector<const ASCDeformation*>{&identity, &result},
                                                       std::vector<double>{1.0 - t, t}, source);
    applyDeformation(*source, average, *target,
                     {.createMissingObjects = createMissingObjects.value(),
                      .createMissingAnatomicalStructures = createMissingAnatomicalStructures.value()});
}

void ASCRegistration::perturb(double t, bool includeLinear)
{
    // Naming the target bypasses the choice by mode, so the moving collection is changed in
    // CreateCopy too, where null would select the working one.
    interpolate(t, includeLinear, &m_moving);
}

int ASCRegistration::mapForward(SharedImageSet& images)
{
    return map(images, false);
}

int ASCRegistration::mapBackward(SharedImageSet& images)
{
    return map(images, true);
}

// Both mapping directions share this body; `invert` alone separates them.
int ASCRegistration::map(SharedImageSet& images, bool invert)
{
    if (!m_resultDeformation)
        return 1;
    // The result carries the initial collection, which in MoveMoving is no longer where the
    // moving collection is after the run.
    const AnatomicalStructureCollection& reference = registrationMode.value() == MoveMoving ? initialCollection() : m_moving;
    // A deformer of its own defaults, not the one that warps the moving image; its status is
    // its own to log.
    ApplyASCDeformation deformer;
    deformer.applyDeformation(images, reference, *m_resultDeformation, &m_fixed, invert, nullptr);
    return 0;
}
}    // namespace Revududu
