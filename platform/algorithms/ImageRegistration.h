#pragma once

#include "platform/algo/Algorithm.h"

#include <memory>

namespace Revududu
{
class ParametricImageRegistration;
class SharedImageSet;

/// The host's image registration front: it runs the registration of a transformation model on
/// a fixed and a moving image set. Model 0, the only one, is the parametric (linear)
/// registration, whose settings `parametric()` opens: rigid or affine, the similarity measure,
/// the weights.
///
/// compute() hands the progress sink on, runs the model's registration and takes its status:
/// 0 when the moving images were registered (with `applyToMoving`, moved by the motion found;
/// without it, left where they were, the motion readable from `parametric().motion()`), 1
/// otherwise with the reason in the log. Every run records its configuration in the host
/// journal (registry "ImageRegistration", compact JSON: "model", "affine",
/// "similarityMeasure", "fixedWeight", "movingWeight", "fixedMask").
///
/// Neither set is owned; both must outlive the registration.
class ImageRegistration : public Algorithm
{
public:
    enum TransformationModel : int
    {
        Parametric = 0,
    };

    ImageRegistration(SharedImageSet* fixed, SharedImageSet* moving, int model, bool applyToMoving);
    ~ImageRegistration() override;

    /// The parametric registration of model 0 (whatever the model asked for, so that settings
    /// can be read).
    ParametricImageRegistration& parametric() { return *m_parametric; }

    void compute() override;

private:
    void recordConfiguration() const;

    SharedImageSet* m_fixed;
    SharedImageSet* m_moving;
    int m_model;
    bool m_applyToMoving;
    std::unique_ptr<ParametricImageRegistration> m_parametric;
};
}    // namespace Revududu
