#pragma once

#include "platform/ml/MachineLearningModel.h"

#include <memory>
#include <string>

namespace Revududu
{
class Properties;
}

namespace Revududu::ML
{
/// The stand-in engine's model, documented in place of a trained one: a heat-map per
/// keypoint. For every image i of the "Input" image set and entry i of the "keypoints"
/// KeypointSet, the "Prediction" image set gets a single-precision image on that image's grid
/// and pose with one channel per keypoint k: at each voxel centre x the value
/// exp(−|x − p|² / 2σ²) of the position p of keypoint k nearest to x (the maximum over its
/// positions; 0 for a keypoint without one).
///
/// The prediction has no "Prediction" when "Input" is not an image set with images, when
/// "keypoints" is not a KeypointSet of one entry per image, or when an entry has no keypoint.
class KeypointHeatmapModel : public MachineLearningModel
{
public:
    /// σ in mm.
    explicit KeypointHeatmapModel(double sigma);

    /// The "StandIn" engine: a model for the kind "keypointHeatmap" and prediction output 1,
    /// with "sigma" from the description (2.0 when missing); null for another kind or output.
    /// Throws std::runtime_error for a "sigma" that is not a positive number.
    static std::unique_ptr<MachineLearningModel> create(const std::string& path, const Properties& description,
                                                        int predictionOutput);

    double sigma() const { return m_sigma; }
    DataItem predict(const DataItem& input) override;

private:
    double m_sigma;
};
}    // namespace Revududu::ML
