#pragma once

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace Revududu
{
class SharedImageSet;
namespace ML
{
class MachineLearningModel;
}
}    // namespace Revududu

namespace Revududu::RivizedPluginUtils
{
/// Runs a keypoint model on one image and its keypoints: the model is given `images` as
/// "Input" and, as "keypoints", a batch of one entry holding `keypoints` (per keypoint, its
/// positions in world mm). The result is the image set of the model's "Prediction", shared
/// with the model's output.
///
/// Null when the prediction has no "Prediction" element, or one that is not an image.
std::shared_ptr<SharedImageSet> runKeypointModel(ML::MachineLearningModel& model, std::shared_ptr<SharedImageSet> images,
                                                 const std::vector<std::vector<Eigen::Vector3d>>& keypoints);
}    // namespace Revududu::RivizedPluginUtils
