/*
 * Packs images and keypoints into a named data item, runs the model on it and unpacks the
 * predicted image set.
 */
#include "imageutils/RunKeypointModel.h"

#include "platform/ml/DataItem.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointSet.h"
#include "platform/ml/MachineLearningModel.h"

namespace Revududu::RivizedPluginUtils
{
std::shared_ptr<SharedImageSet> runKeypointModel(ML::MachineLearningModel& model, std::shared_ptr<SharedImageSet> images,
                                                 const std::vector<std::vector<Eigen::Vector3d>>& keypoints)
{
    ML::DataItem item;
    item.set("Input", std::make_shared<ML::ImageElement>(std::move(images)));
    // The braces add the batch level: three keypoints become one batch entry holding three
    // position lists.
    item.set("keypoints", std::make_shared<ML::KeypointSet>(std::vector<ML::KeypointSet::Keypoints>{keypoints}));
    const ML::DataItem out = model.predict(item);
    // The cast gives null both for a missing element and for one of another type, so one test
    // covers both.
    const auto* prediction = dynamic_cast<const ML::ImageElement*>(out.get("Prediction"));
    return prediction ? prediction->sis() : nullptr;
}
}    // namespace Revududu::RivizedPluginUtils
