/*
 * Covers loading a model from a JSON file, the registry of engines behind it and the keypoint
 * heatmap model. A file-based test writes JSON into a temporary folder and passes the path to
 * MachineLearningModel::create, which throws for a malformed file but returns null for a
 * well-formed one whose kind or output count is not supported. Engines are looked up in a registry
 * that outlives a single test, so a test that adds one removes it again. The heatmap tests build
 * the model directly and exchange DataItems with the keys Input, keypoints and Prediction.
 */
#include "platform/ml/MachineLearningModel.h"

#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/Engine.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointHeatmapModel.h"
#include "platform/ml/KeypointSet.h"
#include "tests/platform/algorithms/SampledTestImages.h"
#include "tests/support/ThrowingModelEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace Revududu::ML
{
namespace
{
// Gives each test a temporary folder of its own and removes it with its contents afterwards.
class ModelFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rivized-ml-XXXXXX").string();
        // mkdtemp replaces the X characters in the string's own buffer, so pattern holds the real
        // folder name afterwards. If it fails, the assertion leaves SetUp and m_folder stays empty
        // instead of holding the pattern.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = (m_folder / name).string();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the path is handed out.
        std::ofstream(path) << text;
        return path;
    }
    // The extra text goes between the kind and the closing brace, so it must be empty or start
    // with a comma: passing , "sigma": 3.5 ends the object with "kind": "keypointHeatmap",
    // "sigma": 3.5}. Each call overwrites the same model.json.
    std::string standIn(const std::string& rest = "") const
    {
        return write("model.json", R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "kind": "keypointHeatmap")" +
                                       rest + "}");
    }

    std::filesystem::path m_folder;
};

/// The message of the std::runtime_error that creating a model from `path` throws.
std::string failureOf(const std::string& path)
{
    try
    {
        // The model is dropped, as only the exception matters. An exception not derived from
        // std::runtime_error leaves this function and fails the test.
        MachineLearningModel::create(path, 1);
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    // Matches no expected message, so a file that loads by mistake shows up in the comparison.
    return "nothing thrown";
}

TEST_F(ModelFiles, MalformedFilesThrowNamingTheReason)
{
    EXPECT_EQ(failureOf((m_folder / "missing.json").string()),
              "Model file '" + (m_folder / "missing.json").string() + "' does not exist");
    EXPECT_EQ(failureOf(m_folder.string()), "Model file '" + m_folder.string() + "' is not a regular file");
    // Each text breaks a requirement, and the reason is what follows the path in the message. The
    // first text has 47 characters, so the parser reports the end of input at column 48. A version
    // given as the string "1" is refused like the number 2. The number 1e999 is too large for a
    // double, so it fails as JSON before its value can be compared with 1.
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {R"({"format": "RivizedStandInModel", "version": 1,)",
         "is not valid JSON: parse error at line 1, column 48: syntax error while parsing object key - unexpected "
         "end of input; expected string literal"},
        {R"([1, 2])", "does not hold a JSON object"},
        {R"({"format": "OtherModel", "version": 1, "engine": "StandIn"})", R"(has a "format" other than "RivizedStandInModel")"},
        {R"({"version": 1, "engine": "StandIn"})", R"(has a "format" other than "RivizedStandInModel")"},
        {R"({"format": "RivizedStandInModel", "version": 2, "engine": "StandIn"})", R"(has a "version" other than 1)"},
        {R"({"format": "RivizedStandInModel", "version": "1", "engine": "StandIn"})", R"(has a "version" other than 1)"},
        {R"({"format": "RivizedStandInModel", "version": 1})", R"(names no "engine")"},
        {R"({"format": "RivizedStandInModel", "version": 1, "engine": "Elsewhere"})",
         "names the engine 'Elsewhere', which is not registered"},
        {R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "kind": "keypointHeatmap", "sigma": -1})",
         R"(has a "sigma" that is not a positive number)"},
        // A child named by an object aborted the loader with an exception of another kind.
        {R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "@children": [{"@name": {}}]})",
         R"(cannot be read as a property tree: "@name" is no text (in /@children/0))"},
        {R"({"format": "RivizedStandInModel", "version": 1e999, "engine": "StandIn"})",
         "is not valid JSON: number overflow parsing '1e999'"},
    };
    for (const auto& c : cases)
    {
        // The same file is rewritten for each case; the text printed on failure tells which case
        // it was.
        const std::string path = write("bad.json", c.text);
        EXPECT_EQ(failureOf(path), "Model file '" + path + "' " + c.reason) << c.text;
    }
}

TEST_F(ModelFiles, AnUnknownKindOrPredictionOutputGivesNoModel)
{
    // The file is well formed, so the answer is null and not an exception. The same holds below
    // for the output counts 0 and 2, while the sigma test loads the same file with a count of 1.
    const std::string unknownKind = write("kind.json", R"({"format": "RivizedStandInModel", "version": 1, "engine": "StandIn", "kind": "segmentation"})");
    EXPECT_EQ(MachineLearningModel::create(unknownKind, 1), nullptr);
    EXPECT_EQ(MachineLearningModel::create(standIn(), 0), nullptr);
    EXPECT_EQ(MachineLearningModel::create(standIn(), 2), nullptr);
}

TEST_F(ModelFiles, SigmaComesFromTheFileAndIsTwoMillimetresWithoutOne)
{
    // This model is created before the next standIn() call rewrites the file, so it has read the
    // 3.5 by then.
    auto withSigma = MachineLearningModel::create(standIn(R"(, "sigma": 3.5)"), 1);
    auto without = MachineLearningModel::create(standIn(), 1);
    ASSERT_TRUE(withSigma && without);
    // A cast to a reference throws when the model is of another type, so a wrong type fails the
    // test too.
    EXPECT_EQ(dynamic_cast<KeypointHeatmapModel&>(*withSigma).sigma(), 3.5);
    EXPECT_EQ(dynamic_cast<KeypointHeatmapModel&>(*without).sigma(), 2.0);
}

TEST_F(ModelFiles, ExceptionsOfOtherKindsFromAnEnginePassThrough)
{
    Testing::registerThrowingModelEngine();
    const std::string path = write("throwing.json", R"({"format": "RivizedStandInModel", "version": 1, "engine": "ThrowingTestEngine"})");
    // create() turns bad files into std::runtime_error, but an exception thrown by the engine
    // itself must arrive with its own type.
    EXPECT_THROW(MachineLearningModel::create(path, 1), Testing::NonStandardModelError);
    // Leaves the registry as it was for the tests that follow, and confirms that the engine was in
    // it.
    EXPECT_TRUE(Engine::unregisterEngine("ThrowingTestEngine"));
}

TEST(Engine, KnowsEnginesByNameAndLanguage)
{
    EXPECT_TRUE(Engine::isRegistered("StandIn", true, 0));
    EXPECT_TRUE(Engine::isRegistered("StandIn", false, 0));
    EXPECT_FALSE(Engine::isRegistered("StandIn", true, 1));
    EXPECT_FALSE(Engine::isRegistered("Unknown", true, 0));
    // The number given at registration has to match in the lookup: this engine is found with 2 but
    // not with 0. The factory is not called here, so its null result has no effect.
    Engine::registerEngine("Other", 2, [](const std::string&, const Properties&, int) { return nullptr; });
    EXPECT_TRUE(Engine::isRegistered("Other", true, 2));
    EXPECT_FALSE(Engine::isRegistered("Other", true, 0));
    EXPECT_TRUE(Engine::unregisterEngine("Other"));
    EXPECT_FALSE(Engine::isRegistered("Other", true, 2));
    // A second removal reports that there was nothing left to remove.
    EXPECT_FALSE(Engine::unregisterEngine("Other"));
}

// The batch holds one list of keypoints per image of the set. Both arguments are moved into the
// elements, so a caller that still needs them passes copies.
DataItem inputOf(std::shared_ptr<SharedImageSet> images, std::vector<KeypointSet::Keypoints> batch)
{
    DataItem item;
    item.set("Input", std::make_shared<ImageElement>(std::move(images)));
    item.set("keypoints", std::make_shared<KeypointSet>(std::move(batch)));
    return item;
}

TEST(KeypointHeatmapModel, EachKeypointPeaksInItsOwnChannel)
{
    const Eigen::Matrix4d pose = Testing::pose({1, 0, 1}, 0.6, {10, -5, 3});
    // The image is zero everywhere, so the peaks can come from the keypoints alone.
    std::shared_ptr<SharedImageSet> images = Testing::setOf(
        {Testing::sampledImage(Testing::gridOf({24, 20, 16}, 1.5, pose), {[](const Eigen::Vector3d&) { return 0.0; }})});
    // The points are chosen in the grid's own frame, in millimetres, and carried into the world by
    // the pose. The fourth coordinate of 1 makes the pose's translation count.
    const KeypointSet::Keypoints keypoints = {{(pose * Eigen::Vector4d(3.1, -2.2, 1.4, 1)).head<3>()},
                                              {(pose * Eigen::Vector4d(-6.0, 5.3, -4.0, 1)).head<3>()}};
    KeypointHeatmapModel model(2.0);
    const DataItem out = model.predict(inputOf(images, {keypoints}));
    const auto* prediction = dynamic_cast<const ImageElement*>(out.get("Prediction"));
    ASSERT_TRUE(prediction && prediction->sis());
    const SharedImage& heatmaps = *prediction->sis()->get(0);
    ASSERT_EQ(heatmaps.descriptor().channels, 2);
    EXPECT_EQ(heatmaps.descriptor().dimensions(), Eigen::Vector3i(24, 20, 16));
    EXPECT_TRUE(heatmaps.matrix().isApprox(images->get(0)->matrix()));
    const auto* values = dynamic_cast<const TypedImage<float>*>(heatmaps.mem());
    const Eigen::Matrix4d toWorld = heatmaps.descriptorWorld().pixelToWorldMatrix();
    for (std::size_t k = 0; k < 2; ++k)
    {
        std::size_t best = 0;
        // size() counts the values of both channels, so half of it is the number of voxels. The
        // strict comparison keeps the first of equal maxima.
        for (std::size_t v = 0; v < values->size() / 2; ++v)
            if (values->pointer()[v * 2 + k] > values->pointer()[best * 2 + k])
                best = v;
        // Undoes the linear index, with 24 * 20 = 480 voxels per slice. An index of 1000 gives x =
        // 1000 % 24 = 16, y = 41 % 20 = 1 and z = 1000 / 480 = 2. The divisions have to happen in
        // integers, before the conversion to double.
        const Eigen::Vector3d voxel(double(best % 24), double(best / 24 % 20), double(best / 480));
        const Eigen::Vector3d at = (toWorld * voxel.homogeneous()).head<3>();
        const Eigen::Vector3d inVoxels = (at - keypoints[k][0]) / 1.5;
        EXPECT_LE(inVoxels.cwiseAbs().maxCoeff(), 0.5 + 1e-9) << k;
        // The peak is a Gaussian without a normalising factor. With sigma = 2 mm the divisor is 2
        // * 2 * 2 = 8, so a voxel centre 1 mm from the keypoint holds exp(-1/8), about 0.88.
        EXPECT_NEAR(values->pointer()[best * 2 + k], std::exp(-(at - keypoints[k][0]).squaredNorm() / 8.0), 1e-6);
    }
}

TEST(KeypointHeatmapModel, InputsThatDoNotSuitGiveNoPrediction)
{
    std::shared_ptr<SharedImageSet> images = Testing::setOf(
        {Testing::sampledImage(Testing::gridOf({4, 4, 4}, 1.0), {[](const Eigen::Vector3d&) { return 0.0; }})});
    const KeypointSet::Keypoints one = {{Eigen::Vector3d::Zero()}};
    KeypointHeatmapModel model(2.0);
    DataItem withoutKeypoints;
    withoutKeypoints.set("Input", std::make_shared<ImageElement>(images));
    EXPECT_FALSE(model.predict(withoutKeypoints).has("Prediction"));
    // Two lists for one image: the counts have to agree.
    EXPECT_FALSE(model.predict(inputOf(images, {one, one})).has("Prediction"));
    // The counts agree here, but the one list is empty.
    EXPECT_FALSE(model.predict(inputOf(images, {KeypointSet::Keypoints{}})).has("Prediction"));
    // No images and no lists: equal counts of zero are refused as well.
    EXPECT_FALSE(model.predict(inputOf(std::make_shared<SharedImageSet>(), {})).has("Prediction"));
    // The matching input shows that the refusals above come from what was changed, not from the
    // image or the point.
    EXPECT_TRUE(model.predict(inputOf(images, {one})).has("Prediction"));
}
}    // namespace
}    // namespace Revududu::ML
