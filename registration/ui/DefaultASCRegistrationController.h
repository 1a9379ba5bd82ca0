#pragma once

#include "platform/ui/DefaultAlgorithmController.h"

namespace Revududu
{
class ASCRegistrationInterface;
class AnatomicalStructureCollection;

/// The panel for any collection registration that implements ASCRegistrationInterface, for
/// libraries that bring their own: the host's default panel (parameters and Compute), plus
/// - a collection the registration creates for the fixed or the moving side (announced by
///   newFixedASCAvailable / newMovingASCAvailable) goes into the application's data model,
///   next to the fixed or moving image set when there is exactly one, and the views show the
///   other side's data followed by that side's;
/// - a pose link between the single moving image set and a new moving collection is dissolved,
///   and the image set is pose-linked with the registration's moving collection again when the
///   panel closes;
/// - the first collection among the outputs of a compute is remembered.
///
/// The panel refers to the registration, which must outlive it. Without a main window the
/// created collections stay with the registration.
class DefaultASCRegistrationController : public DefaultAlgorithmController
{
    Q_OBJECT

public:
    explicit DefaultASCRegistrationController(ASCRegistrationInterface& registration);
    /// Restores the pose link the moving handler dissolved.
    ~DefaultASCRegistrationController() override;

    /// The host's panel, then the two handlers, then, for each collection the registration has
    /// already (fixed first), its announcement.
    void init() override;
    /// Remembers the first collection of the list; returns the list unchanged.
    OwningDataList postprocessOutput(OwningDataList output) override;
    void onCompute() override;

    /// The first collection among the outputs of the last compute; null before and when there
    /// was none.
    AnatomicalStructureCollection* lastOutputCollection() const { return m_lastOutput; }

private:
    void takeNewFixed();
    void takeNewMoving();
    void showData(const DataList& first, const DataList& second);

    ASCRegistrationInterface& m_registration;
    AnatomicalStructureCollection* m_lastOutput = nullptr;
    bool m_linked = false;
};
}    // namespace Revududu
