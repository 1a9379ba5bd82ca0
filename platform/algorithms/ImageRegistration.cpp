/*
 * Runs a registration of a moving image set to a fixed one by delegating to
 * ParametricImageRegistration, and adds the checks, the journal entry and the handling of poses
 * around it. The poses of the moving images are saved before the run and, if the caller does not
 * want them changed, written back after it succeeds.
 */
#include "platform/algorithms/ImageRegistration.h"

#include "platform/algorithms/ParametricImageRegistration.h"
#include "platform/core/HostJournal.h"
#include "platform/core/Log.h"
#include "platform/core/Properties.h"
#include "platform/core/PropertiesIO.h"
#include "platform/image/SharedImage.h"
#include "platform/image/SharedImageSet.h"

#include <vector>

namespace Revududu
{
namespace
{
constexpr const char* imageRegistrationLogCategory = "ImageRegistration";
}

ImageRegistration::ImageRegistration(SharedImageSet* fixed, SharedImageSet* moving, int model, bool applyToMoving)
    : m_fixed(fixed)
    , m_moving(moving)
    , m_model(model)
    , m_applyToMoving(applyToMoving)
    , m_parametric(std::make_unique<ParametricImageRegistration>(fixed, moving))
{
}

ImageRegistration::~ImageRegistration() = default;

// Called before the inputs are checked, so that refused runs are recorded too; this is why m_fixed
// is tested for null here. Weights and mask are recorded only as present or absent.
void ImageRegistration::recordConfiguration() const
{
    Properties settings;
    settings.setParam("model", m_model);
    settings.setParam("affine", m_parametric->isAffine());
    settings.setParam("similarityMeasure", m_parametric->similarityMeasure());
    settings.setParam("fixedWeight", m_parametric->fixedWeight() != nullptr);
    settings.setParam("movingWeight", m_parametric->movingWeight() != nullptr);
    settings.setParam("fixedMask", m_fixed && m_fixed->mask(0) != nullptr);
    HostJournal::record(imageRegistrationLogCategory, PropertiesIO::toJSONString(settings, -1).value_or(""));
}

void ImageRegistration::compute()
{
    // Stays in force on each early return; only the last line of the method replaces it.
    setStatus(Error);
    recordConfiguration();
    if (m_model != Parametric)
    {
        Log::logLazily(Log::Error, imageRegistrationLogCategory, [] { return "Unknown transformation model"; });
        return;
    }
    if (!m_fixed || !m_moving)
    {
        Log::logLazily(Log::Error, imageRegistrationLogCategory, [] { return "Both image sets must be given"; });
        return;
    }
    // Without applyToMoving the poses are put back: the parametric registration moves them.
    std::vector<Eigen::Matrix4d> poses;
    // One pose per image in index order; the restoring loop below relies on the same order and
    // count.
    for (int i = 0; i < m_moving->size(); ++i)
        poses.push_back(m_moving->get(i)->matrixToWorld());
    m_parametric->setProgress(progress());
    m_parametric->compute();
    if (m_parametric->status() != Success)
        return;
    if (!m_applyToMoving)
    {
        for (int i = 0; i < m_moving->size(); ++i)
            m_moving->get(i)->setMatrixToWorld(poses[std::size_t(i)]);
        // Sent once after all poses are back, so that listeners do not see a partly restored set.
        m_moving->signalTransformationChanged.emitSignal(m_moving);
    }
    setStatus(Success);
}
}    // namespace Revududu
