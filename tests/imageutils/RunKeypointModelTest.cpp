/*
 * Checks runKeypointModel, which hands an image set and keypoints per channel to a model and
 * returns the image set the model predicts. One test uses a heat-map model created from a small
 * JSON file and looks for the peak of every channel at its keypoint. The other puts lambdas in the
 * model's place, to see what the model receives and what becomes of answers that hold no image.
 * Both take their input from imageSet(), whose rotated grid with unequal spacings makes voxel and
 * world coordinates differ.
 */
#include "imageutils/RunKeypointModel.h"

#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointSet.h"
#include "platform/ml/MachineLearningModel.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <Eigen/Geometry>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace Revududu;
using namespace Revududu::RivizedPluginUtils;

namespace
{
/// A model whose prediction is whatever `answer` makes of the input.
class ScriptedModel : public ML::MachineLearningModel
{
public:
    explicit ScriptedModel(std::function<ML::DataItem(const ML::DataItem&)> answer)
        : m_answer(std::move(answer))
    {
    }
    ML::DataItem predict(const ML::DataItem& input) override { return m_answer(input); }

private:
    std::function<ML::DataItem(const ML::DataItem&)> m_answer;
};

/// The stand-in engine's heat-map model, made from a model file as a user would.
std::unique_ptr<ML::MachineLearningModel> heatmapModel()
{
    // mkdtemp writes the generated name over the X characters, so the template has to be a
    // modifiable string; afterwards it holds the real folder name.
    std::string folder = (std::filesystem::temp_directory_path() / "rivized-keypoints-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return nullptr;
    const std::string path = folder + "/model.json";
    std::ofstream(path) << R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "kind": "keypointHeatmap"})";
    // The file has to exist until create returns. The folder is removed right after, so the model
    // must work without its file from then on.
    std::unique_ptr<ML::MachineLearningModel> model = ML::MachineLearningModel::create(path, 1);
    std::filesystem::remove_all(folder);
    return model;
}

std::shared_ptr<SharedImageSet> imageSet()
{
    ImageDescriptor d(PixelType::Short, Eigen::Vector3i(20, 16, 12), 1);
    d.setSpacing({1.5, 1.0, 2.0}, true);
    Eigen::Matrix4d toWorld = Eigen::Matrix4d::Identity();
    // An oblique rotation and a shift, on a grid with three different extents and spacings:
    // swapped axes or a missing transform would move the peaks.
    toWorld.topLeftCorner<3, 3>() = Eigen::AngleAxisd(0.4, Eigen::Vector3d(0, 1, 1).normalized()).toRotationMatrix();
    toWorld.block<3, 1>(0, 3) = Eigen::Vector3d(5, 8, -3);
    auto images = std::make_shared<SharedImageSet>();
    // The image is constructed with the matrix from world to image, hence the inverse.
    images->add(std::make_shared<SharedImage>(std::make_shared<TypedImage<short>>(d), toWorld.inverse()));
    return images;
}
}    // namespace

TEST(RunKeypointModelTest, EachChannelPeaksAtItsKeypoint)
{
    const std::unique_ptr<ML::MachineLearningModel> model = heatmapModel();
    ASSERT_TRUE(model);
    const std::shared_ptr<SharedImageSet> images = imageSet();
    // Three keypoints at positions between voxel centres.
    const Eigen::Matrix4d toWorld = images->get(0)->descriptorWorld().pixelToWorldMatrix();
    const std::vector<Eigen::Vector3d> voxels = {{3.3, 4.6, 2.2}, {15.7, 10.1, 8.4}, {9.5, 2.0, 6.6}};
    std::vector<std::vector<Eigen::Vector3d>> keypoints;
    for (const Eigen::Vector3d& v : voxels)
        keypoints.push_back({(toWorld * v.homogeneous()).head<3>()});

    const std::shared_ptr<SharedImageSet> heatmaps = runKeypointModel(*model, images, keypoints);
    ASSERT_TRUE(heatmaps);
    ASSERT_EQ(heatmaps->size(), 1);
    const SharedImage& prediction = *heatmaps->get(0);
    ASSERT_EQ(prediction.descriptor().channels, 3);
    EXPECT_EQ(prediction.descriptor().dimensions(), Eigen::Vector3i(20, 16, 12));
    const auto* values = dynamic_cast<const TypedImage<float>*>(prediction.mem());
    ASSERT_TRUE(values);
    for (std::size_t k = 0; k < keypoints.size(); ++k)
    {
        std::size_t best = 0;
        // Channels are interleaved: voxel v of channel k is at v * 3 + k, and size() counts
        // values, so a third of it is the number of voxels.
        for (std::size_t v = 0; v < values->size() / 3; ++v)
            if (values->pointer()[v * 3 + k] > values->pointer()[best * 3 + k])
                best = v;
        // x runs fastest, then y, then z, with 20 * 16 = 320 voxels in a slice. Index 2776 gives x
        // = 2776 % 20 = 16, y = 138 % 16 = 10 and z = 2776 / 320 = 8, the voxel nearest to (15.7,
        // 10.1, 8.4).
        const Eigen::Vector3d argmax(double(best % 20), double(best / 20 % 16), double(best / 320));
        // The nearest voxel centre is at most half a voxel away along an axis. The x of 9.5 lies
        // midway, so both 9 and 10 pass.
        EXPECT_LE((argmax - voxels[k]).cwiseAbs().maxCoeff(), 0.5) << k;
    }
}

TEST(RunKeypointModelTest, APredictionWithoutAnImageGivesNull)
{
    const std::vector<std::vector<Eigen::Vector3d>> keypoints = {{Eigen::Vector3d::Zero()}};
    ScriptedModel nothing([](const ML::DataItem&) { return ML::DataItem(); });
    EXPECT_EQ(runKeypointModel(nothing, imageSet(), keypoints), nullptr);

    // The answer has the expected name "Prediction" but holds keypoints, so the element's type has
    // to be checked as well as its presence.
    ScriptedModel notAnImage([](const ML::DataItem& input) {
        ML::DataItem out;
        out.set("Prediction", std::make_shared<ML::KeypointSet>(
                                  dynamic_cast<const ML::KeypointSet&>(*input.get("keypoints")).batch()));
        return out;
    });
    EXPECT_EQ(runKeypointModel(notAnImage, imageSet(), keypoints), nullptr);

    // What the model is given: the image set itself and a batch of one entry.
    const std::shared_ptr<SharedImageSet> images = imageSet();
    ScriptedModel echo([&](const ML::DataItem& input) {
        const auto* keys = dynamic_cast<const ML::KeypointSet*>(input.get("keypoints"));
        EXPECT_TRUE(keys && keys->batch() == std::vector<ML::KeypointSet::Keypoints>{keypoints});
        ML::DataItem out;
        out.set("Prediction", std::make_shared<ML::ImageElement>(dynamic_cast<const ML::ImageElement&>(*input.get("Input")).sis()));
        return out;
    });
    // Comparing the pointers shows that the very set passed in reaches the model and that the
    // predicted set comes back uncopied.
    EXPECT_EQ(runKeypointModel(echo, images, keypoints), images);
}
