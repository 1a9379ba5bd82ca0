#pragma once

#include "registration/PerRivized.h"
#include "registration/refine/ASImageBasedRefine.h"

namespace Revududu
{
class AnatomicalStructureCollection;
class SharedImageSet;
}    // namespace Revududu

namespace Revududu::ASCRegistrationMethods
{
/// The image-based refinement of every structure of a collection: each moving structure is
/// refined from its initial state (the structure of its identifier in the initial collection
/// given here, the moving collection as the registration was set up) against the images, with
/// its current state as the starting estimate, and the results come back together as one
/// collection deformation of the initial collection. Its parameters are the refinement's.
///
/// It works by deformation only: computeRegistration() is an error.
class PerRivizedImageBasedRefine : public PerRivized<ASImageBasedRefine>
{
public:
    /// The image sets and the initial collection are not owned; they must outlive the method.
    PerRivizedImageBasedRefine(SharedImageSet& fixedImages, SharedImageSet& movingImages,
                               AnatomicalStructureCollection& initial);
    ~PerRivizedImageBasedRefine() override;

    /// Logs "computeRegistration is not implemented for this class, use
    /// computeRegistrationAsDeformation intead" and returns false; nothing changes.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;

    /// Refines every moving structure that the fixed collection holds exactly once (in the
    /// moving collection's order, skipping structures that do not contribute, are frozen, or
    /// whose fixed or initial structure is empty) under a progress task "Image-based
    /// registration", polled for cancellation before each structure. The third argument is not
    /// read: the initial collection is the one given at construction.
    ///
    /// Status 0 when some structure was refined: the deformation holds each refined structure's
    /// result (the first per identifier) with their common similarity factored out into the
    /// linear part (without scale when `rigid`), and every refined working structure of
    /// `moving` takes the refined state of its initial structure. Status 1 with the identity
    /// and `moving` unchanged otherwise: nothing refined ("Unable to register any
    /// structures"), an initial structure missing ("Failed to find corresponding initial
    /// structure for <id>"), or cancellation (silent). A structure whose starting estimate,
    /// crops or refinement cannot be had is skipped with a message.
    DeformationResult computeRegistrationAsDeformation(AnatomicalStructureCollection& fixed,
                                                       AnatomicalStructureCollection& moving,
                                                       AnatomicalStructureCollection& ignored) override;

private:
    AnatomicalStructureCollection& m_initial;
};
}    // namespace Revududu::ASCRegistrationMethods
