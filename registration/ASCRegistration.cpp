/*
 * Sets up the registration of a moving collection to a fixed one and manages an ordered list of
 * registration methods. Choosing a method emits a signal whose handler rebuilds that list from
 * identifiers through this object's method factory, and the insert and remove calls then edit it
 * entry by entry. Callers that ask for notification get registrationSequenceChanged after a
 * change. With a moving image, the constructor also creates the image deformer and clones the
 * moving data. A finished result leaves through takeOutput(), which goes on watching it for
 * deletion.
 */
#include "registration/ASCRegistration.h"

#include "deformation/ApplyASCDeformation.h"
#include "model/AnatomicalStructureCollection.h"
#include "platform/core/Properties.h"
#include "platform/image/DataListImages.h"
#include "platform/image/SharedImageSet.h"
#include "registration/AutomaticRegistration.h"
#include "registration/PerRivized.h"
#include "registration/PointsAndPlanes.h"
#include "registration/ReturnError.h"
#include "registration/refine/PerRivizedImageBasedRefine.h"

#include <functional>
#include <utility>

namespace Revududu
{
namespace
{
const char* const unknownMethodMessage = "nullptr passed as registration method";

// Puts a ReturnError method in place of null, so the sequence keeps its length and positions when
// a method could not be made, and code that walks it can dereference that entry.
std::unique_ptr<ASCRegistrationMethod> orPlaceholder(std::unique_ptr<ASCRegistrationMethod> method)
{
    if (method)
        return method;
    return std::make_unique<ASCRegistrationMethods::ReturnError>(unknownMethodMessage);
}
}    // namespace

ASCRegistration::ImageDeformationBlendingParameters::ImageDeformationBlendingParameters()
{
    weightMargin.setBounds(-100.0, 100.0);
    bgDistance.setBounds(0.0, 1000.0);
    power.setBounds(0.0, 10.0);
}

ASCRegistration::ASCRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving,
                                 SharedImageSet* fixedImage, SharedImageSet* movingImage)
    : m_methodFactory(ASCRegistrationMethod::factory())
    , m_fixed(fixed)
    , m_moving(moving)
    , m_movingImage(movingImage)
    , m_fixedImage(fixedImage)
{
    registerParameter(&imageDeformationBlending);

    registrationMode.setAttribute("values", "MoveMoving, CreateCopy, RawResult");
    registrationMethod.setAttribute(
        "values", "Automatic, Points + Planes, Deformable Mesh, Rigid Images, Points Rigid Scaling, None, Sequence");
    registrationMethod.signalValueChanged.connect(static_cast<const SignalReceiver*>(this),
                                                  [this] { rebuildRegistrationSequence(); });
    // Emitting by hand builds the first sequence: the default value was set before the handler was
    // connected, so no change signal would have reached it.
    registrationMethod.signalValueChanged.emitSignal();
    registrationType.setAttribute("values", AnatomicalStructureRegistration::registrationTypeValues);
    deformationFieldResolution.setBounds(0.1, 100.0);

    if (m_movingImage)
    {
        createImageDeformer();
        // The clones are taken during construction, so they hold the moving data as it was before
        // this registration computed anything. The factory receives references to them, not
        // copies.
        m_initialMoving = m_moving.cloneCollection();
        m_initialMovingImage = m_movingImage->clone(SharedImageSet::CloneIndependent);
        // The image-based refinement needs both image sets and the initial-state clones, so it
        // lives in this registration's own copy of the factory only.
        if (m_fixedImage)
            m_methodFactory.registerType<ASCRegistrationMethods::PerRivizedImageBasedRefine>(
                std::ref(*m_fixedImage), std::ref(*m_initialMovingImage), std::ref(*m_initialMoving));
    }

    imageDeformationBlending.setAttribute("collapsible", "true");
    if (!m_initialMovingImage)
    {
        // The deformer exists only with a moving image, so without one the image deformation
        // settings are hidden from the panel.
        deformationFieldResolution.setAttribute("hidden", "true");
        imageDeformationBlending.setAttribute("hidden", "true");
    }
    createMissingObjects.setAttribute(
        "tooltip", "Create missing objects in moving structures (meshes, pointclouds, ...) present in the fixed structure.");
}

ASCRegistration::~ASCRegistration()
{
    // Methods can refer to the cloned data and to this object as their owner, so they are
    // destroyed here, in the body, while the members still exist.
    m_imageDeformer.reset();
    destroySequence();
}

bool ASCRegistration::createCompatible(DataList data, Algorithm** out)
{
    const std::vector<AnatomicalStructureCollection*> collections = data.getAll<AnatomicalStructureCollection>();
    const std::vector<SharedImageSet*> images = getImages(data);
    // The sum check rejects data of any other kind. Two collections and one image pass as 2 + 1 =
    // 3 items, and that image becomes the fixed one, leaving the moving image null. Collections
    // beyond the second are accepted but not used.
    if (collections.size() + images.size() != data.size() || collections.size() < 2 || images.size() > 2)
        return false;
    // Without an output pointer the call is a pure compatibility test and constructs nothing.
    if (out)
        *out = new ASCRegistration(*collections[0], *collections[1], images.size() > 0 ? images[0] : nullptr,
                                   images.size() > 1 ? images[1] : nullptr);
    return true;
}

DataList ASCRegistration::fixedData() const
{
    return m_fixedImage ? DataList{m_fixedImage} : DataList();
}

DataList ASCRegistration::movingData() const
{
    return m_movingImage ? DataList{m_movingImage} : DataList();
}

OwningDataList ASCRegistration::takeOutput()
{
    OwningDataList list;
    // The output is moved out below, so a second call without a new result returns an empty list.
    if (!m_output)
        return list;
    // The host may delete what it takes; the controller's slider must then not reach it.
    if (m_handedOverWatch)
        m_handedOverWatch->disconnect();
    m_handedOverWatch = m_output->signalDeleted.connect(static_cast<const SignalReceiver*>(this),
                                                        [this](const Data* deleted) {
                                                            // Only addresses are compared, so the dying object
                                                            // is not accessed. If the working pointer already
                                                            // refers to a newer result, it is left alone.
                                                            if (deleted == static_cast<const Data*>(m_working))
                                                                m_working = nullptr;
                                                        });
    list.add(std::unique_ptr<Data>(std::move(m_output)));
    return list;
}

// Turns the selected method into a fresh sequence, discarding manual edits made to the previous
// one, and notifies listeners.
void ASCRegistration::rebuildRegistrationSequence()
{
    using Identifiers = std::vector<std::string>;
    const std::string align = "AlignStructuresByTranslation";
    switch (registrationMethod.value())
    {
    case Automatic: replaceRegistrationSequence(Identifiers{align, "PerRivizedAutomatic"}, true); break;
    case PointsAndPlanes: replaceRegistrationSequence(Identifiers{align, "PerRivizedPointsAndPlanes"}, true); break;
    case DeformableMesh: replaceRegistrationSequence(Identifiers{align, "PerRivizedDeformableMesh"}, true); break;
    case RigidImages: replaceRegistrationSequence(Identifiers{align, "PerRivizedRigidImages"}, true); break;
    case PointsRigidScaling:
    {
        // The points-and-planes wrapper estimates rotation and scale from the keypoints alone;
        // an identifier the factory does not know gets the placeholder, as in every other
        // rebuild.
        MethodList methods;
        methods.push_back(orPlaceholder(m_methodFactory.create(align)));
        std::unique_ptr<ASCRegistrationMethod> wrapper = m_methodFactory.create("PerRivizedPointsAndPlanes");
        using PointsAndPlanesWrapper = ASCRegistrationMethods::PerRivized<AnatomicalStructureRegistrations::PointsAndPlanes>;
        // A null or differently typed wrapper fails the cast and passes through unchanged. The
        // mode has to be set before the wrapper is moved into the list.
        if (auto* pointsAndPlanes = dynamic_cast<PointsAndPlanesWrapper*>(wrapper.get()))
            pointsAndPlanes->registration.mode.setValue(AnatomicalStructureRegistrations::PointsAndPlanes::RotationWithoutPlanes);
        methods.push_back(orPlaceholder(std::move(wrapper)));
        replaceRegistrationSequence(std::move(methods), true);
        break;
    }
    case NoMethod: replaceRegistrationSequence(Identifiers{}, true); break;
    // The existing entries stay, so the last preset serves as the starting point for editing by
    // hand.
    case Sequence: break;
    }
}

void ASCRegistration::replaceRegistrationSequence(const std::vector<std::string>& identifiers, bool notify)
{
    MethodList methods;
    methods.reserve(identifiers.size());
    // A per-anatomy automatic method made here follows this registration's "registrationType":
    // it gets this registration as its owner.
    using AutomaticMethod = ASCRegistrationMethods::PerRivized<AnatomicalStructureRegistrations::AutomaticRegistration>;
    for (const std::string& identifier : identifiers)
    {
        std::unique_ptr<ASCRegistrationMethod> method = orPlaceholder(m_methodFactory.create(identifier));
        if (auto* automatic = dynamic_cast<AutomaticMethod*>(method.get()))
            automatic->registration.owner = this;
        methods.push_back(std::move(method));
    }
    // The old methods are deleted only once all the new ones exist. By the time listeners hear the
    // signal the old ones are gone, so pointers kept to them must not be used.
    destroySequence();
    m_registrationSequence = std::move(methods);
    if (notify)
        registrationSequenceChanged.emitSignal();
}

// Takes ownership of ready-made methods exactly as given: null entries are not replaced and no
// owner is set, so the caller has to prepare them.
void ASCRegistration::replaceRegistrationSequence(MethodList methods, bool notify)
{
    destroySequence();
    m_registrationSequence = std::move(methods);
    if (notify)
        registrationSequenceChanged.emitSignal();
}

// Valid positions run from 0 to the current size: with two entries, index 2 appends and index 3 is
// refused, which deletes the method passed in. A null method is still inserted as a placeholder,
// yet the result is false, so false alone does not mean that the sequence is unchanged.
bool ASCRegistration::insertIntoRegistrationSequence(int index, std::unique_ptr<ASCRegistrationMethod> method,
                                                     bool notify)
{
    const bool given = method != nullptr;
    method = orPlaceholder(std::move(method));
    if (index < 0 || index > int(m_registrationSequence.size()))
        return false;
    m_registrationSequence.insert(m_registrationSequence.begin() + index, std::move(method));
    if (notify)
        registrationSequenceChanged.emitSignal();
    return given;
}

bool ASCRegistration::insertIntoRegistrationSequence(int index, const std::string& identifier, bool notify)
{
    return insertIntoRegistrationSequence(index, m_methodFactory.create(identifier), notify);
}

void ASCRegistration::removeFromRegistrationSequence(int index, bool notify)
{
    // The editor removes a row later than the user asked; the sequence may have been rebuilt
    // meanwhile, so an index that no longer exists is ignored.
    if (index < 0 || index >= int(m_registrationSequence.size()))
        return;
    // Erasing deletes the method and moves later entries down by one: after removing index 0 of
    // three, the former index 1 is index 0.
    m_registrationSequence.erase(m_registrationSequence.begin() + index);
    if (notify)
        registrationSequenceChanged.emitSignal();
}

void ASCRegistration::configureRegistrationMethodProperties(const Properties& properties)
{
    // Only the last entry is configured. In the two-step presets that is the method after the
    // alignment step; an empty sequence ignores the properties.
    if (!m_registrationSequence.empty())
        m_registrationSequence.back()->configure(&properties);
}

void ASCRegistration::createImageDeformer()
{
    // Later changes of "deformationFieldResolution" do not reach the deformer.
    m_imageDeformer = std::make_unique<ApplyASCDeformation>();
    m_imageDeformer->resolution.setValue(deformationFieldResolution.value());
}

void ASCRegistration::destroySequence()
{
    // Popping from the back fixes the order of destruction: later methods go before the earlier
    // ones.
    while (!m_registrationSequence.empty())
        m_registrationSequence.pop_back();
}
}    // namespace Revududu
