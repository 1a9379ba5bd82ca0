#pragma once

#include "deformation/ASCDeformation.h"
#include "platform/core/Parameter.h"
#include "platform/core/SignalImpl.h"
#include "platform/core/SignalReceiver.h"
#include "platform/core/SubProperty.h"
#include "registration/ASCRegistrationInterface.h"
#include "registration/ASCRegistrationMethod.h"
#include "registration/AnatomicalStructureRegistration.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Revududu
{
class AnatomicalStructureCollection;
class ApplyASCDeformation;
class SharedImageSet;

/// Registers a moving collection onto a fixed one, optionally with a fixed and a moving image
/// set, by running an editable sequence of registration methods on a working clone of the
/// moving collection (world coordinates, mm). The result deformation is then formed, filtered by
/// "registrationType" and, by "registrationMode", applied to the moving collection itself
/// (MoveMoving), to a copy handed out as output (CreateCopy), not formed at all (RawResult: the
/// working collection is the output) or only kept (3).
///
/// Offered for at least two collections and at most two image sets, and nothing else. The
/// registration refers to its collections and image sets, which must outlive it, and owns its
/// methods, its output until the host takes it, and the initial-state clones it keeps.
///
/// Failures set status Error and are logged in "RivizedPlugin.ASCRegistration"; exceptions that
/// methods throw are not caught. One thread at a time; no locks.
class ASCRegistration : public ASCRegistrationInterface, public SignalReceiver
{
public:
    /// The method sequence chosen by "registrationMethod"; Sequence keeps the edited one.
    enum RegistrationMethod : std::int32_t
    {
        Automatic = 0,
        PointsAndPlanes = 1,
        DeformableMesh = 2,
        RigidImages = 3,
        PointsRigidScaling = 4,
        NoMethod = 5,
        Sequence = 6,
    };

    /// What a run leaves behind; the value 3 (no label) keeps only the result deformation.
    enum RegistrationMode : std::int32_t
    {
        MoveMoving = 0,
        CreateCopy = 1,
        RawResult = 2,
    };

    /// How per-structure image deformations are blended when the moving image is warped.
    class ImageDeformationBlendingParameters : public Configurable
    {
    public:
        ImageDeformationBlendingParameters();
        ImageDeformationBlendingParameters(ImageDeformationBlendingParameters&&) = default;

        Parameter<bool> performBlending{"performBlending", true, this};
        /// mm within which a structure's weight is greatest, -100 to 100: a negative margin
        /// lowers the weight near the structure to that of a point further out.
        Parameter<double> weightMargin{"weightMargin", 2.0, this};
        /// mm that the background counts as, 0 to 1000; at 0 its weight is infinite, and the
        /// background deformation alone moves the image (with a warning).
        Parameter<double> bgDistance{"bgDistance", 20.0, this};
        /// The fall-off of the weights with distance, 0 to 10: beyond, the weights of single
        /// floats reach 0 or infinity within the grids.
        Parameter<double> power{"power", 3.0, this};
    };

    using MethodList = std::vector<std::unique_ptr<ASCRegistrationMethod>>;

    /// Either image set may be null. With a moving image set the registration keeps clones of
    /// the moving collection and image set as their initial state; with both, its factory also
    /// offers the image-based refinement.
    ASCRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving,
                    SharedImageSet* fixedImage, SharedImageSet* movingImage);
    /// Releases the image deformer first and the methods last first.
    ~ASCRegistration() override;

    /// True when the list holds nothing but collections and image sets, at least two
    /// collections and at most two image sets. With a non-null `out`, stores there a new
    /// registration of the second collection (moving) onto the first (fixed), with the first
    /// image set (or none) as fixed image and the second (or none) as moving image; further
    /// collections are ignored. The caller owns it; a null `out` only tests.
    static bool createCompatible(DataList data, Algorithm** out);

    /// reset(), refine(), then, with "clearTemporaryObjects", removes the "Registration::"
    /// objects of the fixed, moving, initial and output collections (after a failure too).
    /// Refused before anything changes (status Error, one error naming the parameter) when a
    /// parameter lies outside its range, or when a blending weight grid at
    /// "deformationFieldResolution" would hold more than MemoryBudget::maxParameterGridVoxels
    /// voxels or need more memory than the process can take.
    void compute() override;
    /// The output collection, handed over; empty when there is none.
    OwningDataList takeOutput() override;

    DataList fixedData() const override;
    DataList movingData() const override;
    AnatomicalStructureCollection* movingASC() const override { return &m_moving; }
    AnatomicalStructureCollection* fixedASC() const override { return &m_fixed; }

    /// Restores the moving collection and image set to their initial state, removes the
    /// "Registration::" objects of the fixed and initial collections and drops result and output.
    void reset();
    /// Runs the sequence on a fresh working collection, then forms and applies the result.
    void refine();
    /// Applies the fraction t of the result (with or without its common linear part) to
    /// `target`; null means the moving collection in MoveMoving and the working collection
    /// otherwise. Nothing happens without a result, or in RawResult and mode 3.
    void interpolate(double t, bool includeLinear, AnatomicalStructureCollection* target);
    /// interpolate() onto the moving collection.
    void perturb(double t, bool includeLinear);
    /// Warps the image set by the result; 1 (nothing done) without a result, else 0.
    int mapForward(SharedImageSet& images);
    /// Warps the image set by the inverse of the result; 1 (nothing done) without a result.
    int mapBackward(SharedImageSet& images);
    /// Makes the moving image set follow the result (run in MoveMoving before the moving
    /// collection moves): the applier's dense field of the whole result from the initial state,
    /// with each structure's image deformation blended in by inverse-distance weights of its
    /// fixed meshes when "imageDeformationBlending" asks for it. False (logged) without image
    /// set, result or initial state, when the applier fails or no field can be attached.
    bool deformMoving();

    /// Builds the sequence from the factory copy; an unknown identifier becomes a ReturnError
    /// placeholder. Announces the new sequence with `notify`.
    void replaceRegistrationSequence(const std::vector<std::string>& identifiers, bool notify);
    /// Takes the methods over unchanged.
    void replaceRegistrationSequence(MethodList methods, bool notify);
    /// Inserts before `index` (the length appends). A null method is inserted as a ReturnError
    /// placeholder and false returned; an index outside 0..length inserts nothing, announces
    /// nothing and returns false.
    bool insertIntoRegistrationSequence(int index, std::unique_ptr<ASCRegistrationMethod> method, bool notify);
    /// As above with a method made by the factory copy; false when it knows no such identifier.
    bool insertIntoRegistrationSequence(int index, const std::string& identifier, bool notify);
    /// Removes the method at `index`; an index outside the sequence changes and announces nothing.
    void removeFromRegistrationSequence(int index, bool notify);
    /// Configures the last method of the sequence; nothing when the sequence is empty.
    void configureRegistrationMethodProperties(const Properties& properties);

    const MethodList& registrationSequence() const { return m_registrationSequence; }
    /// The copy of the process-wide method factory that builds this registration's sequences.
    const ASCRegistrationMethod::Factory& methodFactory() const { return m_methodFactory; }
    /// The result of the last successful run (kept too when only the moving-image warping
    /// failed); null before, after a failure and after a reset.
    const ASCDeformation* resultDeformation() const { return m_resultDeformation ? &*m_resultDeformation : nullptr; }
    /// The working collection of the last run, also after the host took it as output, until it
    /// is deleted or the next reset.
    AnatomicalStructureCollection* working() const { return m_working; }

    Parameter<AnatomicalStructureRegistration::RegistrationType> registrationType{
        "registrationType", AnatomicalStructureRegistration::Everything, this};
    Parameter<RegistrationMethod> registrationMethod{"registrationMethod", Automatic, this};
    Parameter<RegistrationMode> registrationMode{"registrationMode", CreateCopy, this};
    Parameter<bool> createMissingObjects{"createMissingObjects", true, this};
    Parameter<bool> createMissingAnatomicalStructures{"createMissingAnatomicalStructures", false, this};
    Parameter<bool> clearTemporaryObjects{"clearTemporaryObjects", true, this};
    Parameter<bool> globalUnitScaling{"globalUnitScaling", true, this};
    Parameter<bool> rigid{"rigid", false, this};
    /// Spacing (mm) of the structures' blending weight grids, 0.1 to 100.
    Parameter<double> deformationFieldResolution{"deformationFieldResolution", 4.0, this};
    SubProperty<ImageDeformationBlendingParameters> imageDeformationBlending{"imageDeformationBlending",
                                                                            ImageDeformationBlendingParameters()};

    /// The sequence was replaced, extended or shortened (with notification).
    Signal registrationSequenceChanged;

private:
    void createImageDeformer();
    /// Why the blending weight grid of a fixed structure's meshes (made when a moving image set
    /// is warped with blending) cannot be made at "deformationFieldResolution", or none.
    std::optional<std::string> oversizedWeightGrid() const;
    void rebuildRegistrationSequence();
    void destroySequence();
    /// The collection the methods' deformations and the result refer to: the initial-state
    /// clone when there is one, else the moving collection.
    AnatomicalStructureCollection& initialCollection() const;
    /// Makes the working collection and hands it to `m_output`.
    void prepareWorkingCollection();
    /// Runs every method; false when the run stopped (status already set).
    bool runSequence(std::optional<ASCDeformation>& lastDeformation);
    void formResultDeformation(std::optional<ASCDeformation> lastDeformation);
    void filterResultDeformation();
    void applyResult();
    int map(SharedImageSet& images, bool invert);
    void forgetWorking();

    MethodList m_registrationSequence;
    ASCRegistrationMethod::Factory m_methodFactory;
    AnatomicalStructureCollection& m_fixed;
    AnatomicalStructureCollection& m_moving;
    std::optional<ASCDeformation> m_resultDeformation;
    std::unique_ptr<AnatomicalStructureCollection> m_output;
    AnatomicalStructureCollection* m_working = nullptr;
    /// Watches the deletion of a working collection the host has taken.
    std::shared_ptr<SignalConnection> m_handedOverWatch;
    SharedImageSet* m_movingImage;
    SharedImageSet* m_fixedImage;
    std::unique_ptr<AnatomicalStructureCollection> m_initialMoving;
    std::unique_ptr<SharedImageSet> m_initialMovingImage;
    std::unique_ptr<ApplyASCDeformation> m_imageDeformer;
};
}    // namespace Revududu
