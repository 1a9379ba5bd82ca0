#pragma once

#include "registration/ASCRegistrationMethod.h"

#include <string>

namespace Revududu::ASCRegistrationMethods
{
/// Moves the whole moving collection by one translation (world, mm) so that corresponding
/// structures come close before finer methods run. Every pair of structures whose identifier
/// occurs exactly once in each collection gives one estimate: the mean difference of the
/// keypoints both hold under one key, else of the centres of the graphs, splines, point clouds,
/// meshes or image sets both hold under one key (the first of these kinds that gives one),
/// else the difference of the two structures' centres. Without any estimate the centres of the
/// whole collections give one. The translation is the per-axis median of the estimates (for an
/// even count, the upper of the two middle values).
///
/// A moving structure whose "_contributesToRegistration" is false gives no estimate but moves;
/// a frozen one gives an estimate but stays. Identifiers borne more than once on either side
/// give no estimate; the first such case in the process logs a warning, later ones nothing.
class AlignStructuresByTranslation : public ASCRegistrationMethod
{
public:
    AlignStructuresByTranslation() = default;
    ~AlignStructuresByTranslation() override;

    /// False, with "No structures to align" logged and `moving` unchanged, when there is no
    /// estimate at all. `fixed` is only read.
    bool computeRegistration(AnatomicalStructureCollection& fixed, AnatomicalStructureCollection& moving) override;
    std::string identifier() const override { return "AlignStructuresByTranslation"; }
    std::string name() const override { return "Align Structures by Translation"; }
};
}    // namespace Revududu::ASCRegistrationMethods
