/*
 * Checks a registry of versioned model sets: how registering, looking up and cloning behave, and
 * what creating a model returns and logs. Sets are registered in a factory, and lookups then go by
 * set name, version text, model and engine to a path from which createModel builds the model. Log
 * records are part of what is tested, so a ScopedLogCapture is opened before the calls in question
 * and its records are compared with an expected list. Tests that need files write small JSON model
 * descriptions to a temporary folder, and the last test runs a created model on a synthetic image.
 */
#include "processing/ModelFactory.h"

#include "platform/core/ScopedLogCapture.h"
#include "platform/image/SharedImageSet.h"
#include "platform/image/TypedImage.h"
#include "platform/ml/Engine.h"
#include "platform/ml/ImageElement.h"
#include "platform/ml/KeypointSet.h"
#include "tests/platform/algorithms/SampledTestImages.h"
#include "tests/support/ThrowingModelEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

using namespace Revududu;
using RivizedPlugin::ModelFactory;
using ModelInfo = ModelFactory::ModelInfo;
using ModelSet = ModelFactory::ModelSet;

namespace
{
constexpr const char* category = "RivizedPlugin.ModelFactory";

// A log message without its category, which recordsOf checks while it converts.
struct Record
{
    int level;
    std::string text;
};

/// Every record of the capture, which must all be in the factory's category.
std::vector<Record> recordsOf(const ScopedLogCapture& capture)
{
    std::vector<Record> records;
    for (const Log::Message& message : capture.messages())
    {
        // Not fatal, so a record of a foreign category is still collected and also shows in the
        // comparison that follows.
        EXPECT_EQ(message.category, category) << message.text;
        records.push_back({message.level, message.text});
    }
    return records;
}

// Compares the number, order, level and text of the records; an empty list asserts silence.
void expectRecords(const ScopedLogCapture& capture, const std::vector<Record>& expected)
{
    const std::vector<Record> records = recordsOf(capture);
    // Guards the indexing below. A fatal check leaves only this helper, so the calling test goes
    // on.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].level, expected[i].level) << i;
        EXPECT_EQ(records[i].text, expected[i].text) << i;
    }
}

// Each model gets no tags and one engine, "StandIn", and all of them share `path`. The tests only
// look up the default path and never create a model from it, so it need not name a real file.
ModelSet setOf(const std::string& name, const std::string& version, const std::vector<std::string>& models,
               const std::string& path = "model.json")
{
    std::vector<ModelInfo> infos;
    for (const std::string& model : models)
        infos.emplace_back(model, std::vector<std::string>{}, std::map<std::string, std::string>{{"StandIn", path}});
    return ModelSet(name, version, infos);
}

std::set<std::string> modelsOf(const ModelSet& set)
{
    std::set<std::string> names;
    for (const auto& [name, info] : set.models)
        names.insert(name);
    return names;
}

// Expected once for each registration whose name and version are both taken already; a new version
// of a known set gives no warning.
const std::string overwriting = "ModelSet spine version 1.0 already exists: overwriting it.";

TEST(ModelFactoryTest, EdgeCasesAgainstAFreshFactory)
{
    // Each case is a scenario run on an empty factory, together with all the records it may log,
    // in order. A fatal check inside `run` ends that lambda only, and the records are compared all
    // the same.
    const struct
    {
        const char* what;
        std::function<void(ModelFactory&)> run;
        std::vector<Record> records;
    } cases[] = {
        {"a second registration replaces the stored copy; a pointer taken before keeps the first",
         [](ModelFactory& factory) {
             factory.registerModelSet(setOf("spine", "1.0", {"first"}), false);
             // The shared pointer keeps the first set alive after the factory has let go of it: a
             // replacement swaps the stored object and does not write into it.
             const std::shared_ptr<const ModelSet> before = factory.modelSet("spine", "1.0");
             // A different version, so it adds an entry without a warning; only the next
             // registration logs one.
             factory.registerModelSet(setOf("spine", "1.1", {"other"}), false);
             factory.registerModelSet(setOf("spine", "1.0", {"second"}), false);
             ASSERT_TRUE(before);
             EXPECT_EQ(modelsOf(*before), std::set<std::string>{"first"});
             EXPECT_EQ(modelsOf(*factory.modelSet("spine", "1.0")), std::set<std::string>{"second"});
             EXPECT_EQ(factory.modelSetVersions("spine"), (std::vector<std::string>{"1.0", "1.1"}));
         },
         {{Log::Warning, overwriting}}},
        {"versions are listed in byte order, not numerically",
         [](ModelFactory& factory) {
             factory.registerModelSet(setOf("spine", "1.9", {"m"}), false);
             // "1.10" comes before "1.9" because the third character decides, and '1' is less than
             // '9'.
             factory.registerModelSet(setOf("spine", "1.10", {"m"}), false);
             factory.registerModelSet(setOf("Spine", "2", {"m"}), false);
             // In UTF-8 the accented letter starts with a byte above all of ASCII, so this name
             // sorts after "spine", while the capital S sorts before the small one.
             factory.registerModelSet(setOf("\u00c9pine", "2", {"m"}), false);
             EXPECT_EQ(factory.modelSetVersions("spine"), (std::vector<std::string>{"1.10", "1.9"}));
             EXPECT_EQ(factory.modelSetNames(), (std::vector<std::string>{"Spine", "spine", "\u00c9pine"}));
             // An unknown name gives an empty list, not an error.
             EXPECT_TRUE(factory.modelSetVersions("ribs").empty());
         },
         {}},
        {"a lookup needs the exact version text",
         [](ModelFactory& factory) {
             factory.registerModelSet(setOf("spine", "1.9.0", {"m"}), false);
             EXPECT_EQ(factory.modelSet("spine", "1.9"), nullptr);
             // nullopt means that no such entry was found, as opposed to an entry whose path is
             // empty.
             EXPECT_EQ(factory.modelPath("spine", "1.9", "m", "StandIn"), std::nullopt);
             EXPECT_FALSE(factory.hasModel("spine", "1.9", "m", "StandIn"));
             EXPECT_EQ(factory.modelSet("Spine", "1.9.0"), nullptr);
             EXPECT_NE(factory.modelSet("spine", "1.9.0"), nullptr);
         },
         {}},
        {"an empty path counts for the set, not for the factory, and creates nothing",
         [](ModelFactory& factory) {
             const ModelSet set = setOf("spine", "1.0", {"m"}, "");
             // The set only asks whether the engine has an entry, while the factory's hasModel
             // below also wants a path that is not empty.
             EXPECT_TRUE(set.hasModel("m", "StandIn"));
             EXPECT_FALSE(set.hasModel("m", "Other"));
             EXPECT_FALSE(set.hasModel("n", "StandIn"));
             factory.registerModelSet(set, false);
             // An optional that holds an empty string: the entry exists, it just leads nowhere.
             EXPECT_EQ(factory.modelPath("spine", "1.0", "m", "StandIn"), std::string());
             EXPECT_FALSE(factory.hasModel("spine", "1.0", "m", "StandIn"));
             EXPECT_EQ(factory.createModel("spine", "1.0", "m", "StandIn", true), nullptr);
         },
         {{Log::Error, "Model path is empty or ML engine is not configured correctly for model m from set "
                       "name='spine' version='1.0' engine='StandIn'"}}},
        {"of two infos of one name the first stays; addOrReplaceModelInfo replaces it and its edits stay",
         [](ModelFactory& factory) {
             ModelSet set("spine", "1.0",
                          {ModelInfo("m", {"first"}, {{"StandIn", "a.json"}}), ModelInfo("m", {"second"}, {{"StandIn", "b.json"}})});
             EXPECT_EQ(set.models.at("m").tags, std::vector<std::string>{"first"});
             // Without a flag, addModelInfo leaves an existing info alone, just as it does with
             // false in the next line; only true, used at the end of this case, replaces it.
             set.addModelInfo("m", {"third"}, {});
             set.addModelInfo(ModelInfo("m", {"fourth"}, {}), false);
             EXPECT_EQ(set.models.at("m").tags, std::vector<std::string>{"first"});
             ModelInfo& replaced = set.addOrReplaceModelInfo("m", {"fifth"}, {{"StandIn", "e.json"}});
             // The reference points into the set, so the edit lands there. It comes before the
             // registration, so that the factory's stored set has it too.
             replaced.properties.setParam("threshold", 0.5);
             set.properties.setParam("modality", "CT");
             factory.registerModelSet(set, false);
             EXPECT_TRUE(factory.modelSet("spine", "1.0")->properties.hasParam("modality"));
             // The pointer returned by modelSet is a temporary; the reference stays valid because
             // the factory holds the set, so this set must not be registered again while `stored`
             // is in use.
             const ModelInfo& stored = factory.modelSet("spine", "1.0")->models.at("m");
             EXPECT_EQ(stored.tags, std::vector<std::string>{"fifth"});
             double threshold = 0;
             EXPECT_TRUE(stored.properties.param("threshold", threshold));
             EXPECT_EQ(threshold, 0.5);
             EXPECT_EQ(factory.modelPath("spine", "1.0", "m", "StandIn"), "e.json");
             set.addModelInfo(ModelInfo("m", {"sixth"}, {}), true);
             EXPECT_EQ(set.models.at("m").tags, std::vector<std::string>{"sixth"});
         },
         {}},
        {"without the report flag an unknown set gives null and no record",
         [](ModelFactory& factory) { EXPECT_EQ(factory.createModel("x", "1", "m", "StandIn", false), nullptr); },
         {}},
        {"a model in one version of one set is available, whatever its engines",
         [](ModelFactory& factory) {
             factory.registerModelSet(setOf("ribs", "1", {"a"}), false);
             factory.registerModelSet(setOf("spine", "1", {"a"}), false);
             ModelSet bare("spine", "2", {});
             // No engine at all: anyModelAvailable goes by the model's name across sets and
             // versions, so a hit does not mean that a model can be created.
             bare.addModelInfo("lonely", {}, {});
             factory.registerModelSet(bare, false);
             EXPECT_TRUE(factory.anyModelAvailable("lonely"));
             EXPECT_TRUE(factory.anyModelAvailable("a"));
             EXPECT_FALSE(factory.anyModelAvailable("b"));
         },
         {}},
        {"registering with a clone leaves the original unchanged",
         [](ModelFactory& factory) {
             factory.registerModelSet(setOf("spine", "1.0", {"first"}), true);
             ModelFactory clone = factory.clone();
             // The pointers are equal, so a clone shares the stored sets instead of copying them.
             // Registering puts a new set into the clone's own table, which leaves the original's
             // pointer as it was.
             EXPECT_EQ(clone.modelSet("spine", "1.0"), factory.modelSet("spine", "1.0"));
             clone.registerModelSet(setOf("spine", "1.0", {"second"}), true);
             clone.registerModelSet(setOf("ribs", "2.0", {"m"}), true);
             EXPECT_EQ(factory.modelSetNames(), std::vector<std::string>{"spine"});
             EXPECT_EQ(modelsOf(*factory.modelSet("spine", "1.0")), std::set<std::string>{"first"});
             // The last and the selected set belong to each factory as well, and do not follow the
             // clone's registrations.
             EXPECT_EQ(factory.lastSetName(), "spine");
             EXPECT_EQ(factory.selectedSetVersion(), "1.0");
             EXPECT_EQ(clone.modelSetNames(), (std::vector<std::string>{"ribs", "spine"}));
             EXPECT_EQ(clone.selectedSetName(), "ribs");
         },
         {{Log::Warning, overwriting}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ModelFactory factory;
        // Opened before the scenario runs, since it has to see the records of its registrations
        // too.
        ScopedLogCapture capture;
        c.run(factory);
        expectRecords(capture, c.records);
    }
}

TEST(ModelFactoryTest, SelectedSetFollowsOnlySelectingRegistrationsLastSetFollowsEvery)
{
    ModelFactory factory;
    // Addresses can be taken because the four getters return references to strings; in a new
    // factory all four are empty.
    for (const std::string* field : {&factory.selectedSetName(), &factory.selectedSetVersion(), &factory.lastSetName(),
                                     &factory.lastSetVersion()})
        EXPECT_TRUE(field->empty());
    EXPECT_TRUE(factory.modelSetNames().empty());

    factory.registerModelSet(setOf("spine", "1.0", {"m"}), false);
    EXPECT_EQ(factory.selectedSetName(), "");
    EXPECT_EQ(factory.lastSetName(), "spine");
    EXPECT_EQ(factory.lastSetVersion(), "1.0");

    factory.registerModelSet(setOf("ribs", "2.1", {"m"}), true);
    // Registered without selecting: the last set moves on to "lungs", while the selection stays
    // with "ribs".
    factory.registerModelSet(setOf("lungs", "0.3", {"m"}), false);
    EXPECT_EQ(factory.selectedSetName(), "ribs");
    EXPECT_EQ(factory.selectedSetVersion(), "2.1");
    EXPECT_EQ(factory.lastSetName(), "lungs");
    EXPECT_EQ(factory.lastSetVersion(), "0.3");
}

/// Model files in a folder of their own.
class ModelFactoryCreation : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's real name over the six X, so the pattern has to be a string
        // that can be changed.
        std::string pattern = (std::filesystem::temp_directory_path() / "rivized-model-factory-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        // Set only once the folder exists. gtest still calls TearDown after a fatal failure in
        // SetUp, and it then finds an empty path, not the bare pattern.
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Writes a model description and returns its path. The texts go into the JSON without
    // escaping, so they must not contain quotes or backslashes.
    std::string write(const std::string& name, const std::string& engine, const std::string& kind) const
    {
        const std::string path = (m_folder / name).string();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the path is returned.
        std::ofstream(path) << R"({"format": "RivizedStandInModel", "version": 1, "engine": ")" << engine
                            << R"(", "kind": ")" << kind << R"("})";
        return path;
    }

    std::filesystem::path m_folder;
};

// Follows createModel through its stages: set, model, path and engine, file, kind of model. Each
// must end in null with exactly one error or, for some stages without the report flag, with none.
TEST_F(ModelFactoryCreation, EachFailureGivesNullWithItsMessage)
{
    const std::string heatmap = write("heatmap.json", "StandIn", "keypointHeatmap");
    const std::string unknownKind = write("segmentation.json", "StandIn", "segmentation");
    const std::string missing = (m_folder / "missing.json").string();
    ModelFactory factory;
    ModelSet set("s", "1", {});
    // "Elsewhere" has a path to an existing file and fails all the same, while "Other", used
    // below, has no path; both get the same message, so it cannot tell the two apart.
    set.addModelInfo("heatmap", {}, {{"StandIn", heatmap}, {"Elsewhere", heatmap}});
    set.addModelInfo("segmentation", {}, {{"StandIn", unknownKind}});
    set.addModelInfo("missing", {}, {{"StandIn", missing}});
    factory.registerModelSet(set, false);

    const std::string pathMessage =
        "Model path is empty or ML engine is not configured correctly for model heatmap from set name='s' version='1' ";
    const struct
    {
        std::string set, version, model, engine;
        std::string message;
        // True for what the factory finds out from its own tables and engines, which is logged
        // only on request. A missing file or an unknown kind is logged whatever the flag says.
        bool onlyWithReport;
    } cases[] = {
        {"x", "1", "heatmap", "StandIn", "Invalid model set x with version '1' specified", true},
        {"s", "1.0", "heatmap", "StandIn", "Invalid model set s with version '1.0' specified", true},
        {"s", "1", "m", "StandIn", "Model set s version 1 does not contain a m", true},
        {"s", "1", "heatmap", "Elsewhere", pathMessage + "engine='Elsewhere'", true},
        {"s", "1", "heatmap", "Other", pathMessage + "engine='Other'", true},
        {"s", "1", "missing", "StandIn", "Creating model " + missing + " failed: Model file '" + missing + "' does not exist", false},
        {"s", "1", "segmentation", "StandIn", "Could not create model", false},
    };
    // Each case runs with and without reporting on the same factory, which a failed creation must
    // leave usable.
    for (const auto& c : cases)
        for (const bool report : {true, false})
        {
            SCOPED_TRACE(c.message + (report ? " (reporting)" : " (not reporting)"));
            ScopedLogCapture capture;
            EXPECT_EQ(factory.createModel(c.set, c.version, c.model, c.engine, report), nullptr);
            if (report || !c.onlyWithReport)
                expectRecords(capture, {{Log::Error, c.message}});
            else
                expectRecords(capture, {});
        }
}

// An exception of a type the factory does not know must reach the caller as it is, without being
// turned into null and a log record.
TEST_F(ModelFactoryCreation, ExceptionsOfOtherKindsPassThrough)
{
    Testing::registerThrowingModelEngine();
    const std::string path = write("throwing.json", "ThrowingTestEngine", "anything");
    ModelFactory factory;
    ModelSet set("s", "1", {});
    set.addModelInfo("m", {}, {{"ThrowingTestEngine", path}});
    factory.registerModelSet(set, false);
    ScopedLogCapture capture;
    EXPECT_THROW(factory.createModel("s", "1", "m", "ThrowingTestEngine", true), Testing::NonStandardModelError);
    EXPECT_TRUE(capture.messages().empty());
    // Engines are registered for the whole process, so this one has to be removed before other
    // tests run. The checks above are not fatal, so a failure there does not skip this line.
    EXPECT_TRUE(ML::Engine::unregisterEngine("ThrowingTestEngine"));
}

// Takes a created model through a prediction: keypoints are given in world coordinates, and each
// channel of the heatmap must peak at the voxel nearest to its keypoint.
TEST_F(ModelFactoryCreation, ACreatedModelPredictsHeatmapsPeakingAtTheKeypoints)
{
    ModelFactory factory;
    ModelSet set("spine", "1.0", {});
    set.addModelInfo("landmarks", {"heatmap"}, {{"StandIn", write("landmarks.json", "StandIn", "keypointHeatmap")}});
    factory.registerModelSet(set, true);
    ASSERT_TRUE(factory.hasModel("spine", "1.0", "landmarks", "StandIn"));

    ScopedLogCapture capture;
    const std::unique_ptr<ML::MachineLearningModel> model = factory.createModel("spine", "1.0", "landmarks", "StandIn", true);
    ASSERT_TRUE(model);
    EXPECT_TRUE(capture.messages().empty());

    // A spacing other than 1 and a pose other than the identity keep world and voxel coordinates
    // apart, so a model that mixed them up would put its peaks in the wrong place.
    const double spacing = 1.25;
    const Eigen::Matrix4d pose = Testing::pose({0, 1, 1}, 0.5, {4, -7, 12});
    // The image is zero everywhere, so the peaks can only come from the keypoints.
    std::shared_ptr<SharedImageSet> images = Testing::setOf(
        {Testing::sampledImage(Testing::gridOf({32, 32, 32}, spacing, pose), {[](const Eigen::Vector3d&) { return 0.0; }})});
    const Eigen::Matrix4d toWorld = images->get(0)->descriptorWorld().pixelToWorldMatrix();
    const std::vector<Eigen::Vector3d> voxels = {{7.3, 20.6, 11.2}, {24.8, 9.4, 26.5}};
    ML::KeypointSet::Keypoints keypoints;
    // homogeneous() appends a 1, so that the 4×4 matrix also applies its translation; head<3>()
    // drops it again.
    for (const Eigen::Vector3d& v : voxels)
        keypoints.push_back({(toWorld * v.homogeneous()).head<3>()});
    ML::DataItem input;
    input.set("Input", std::make_shared<ML::ImageElement>(images));
    // One list of keypoints for the one image in the set.
    input.set("keypoints", std::make_shared<ML::KeypointSet>(std::vector<ML::KeypointSet::Keypoints>{keypoints}));

    const ML::DataItem output = model->predict(input);
    // The cast gives null for a null pointer as well as for an element of another type, so the
    // check below covers both.
    const auto* prediction = dynamic_cast<const ML::ImageElement*>(output.get("Prediction"));
    ASSERT_TRUE(prediction && prediction->sis() && prediction->sis()->size() == 1);
    const SharedImage& heatmaps = *prediction->sis()->get(0);
    // One channel for each of the two keypoints.
    ASSERT_EQ(heatmaps.descriptor().channels, 2);
    const auto* values = dynamic_cast<const TypedImage<float>*>(heatmaps.mem());
    ASSERT_TRUE(values);
    for (std::size_t k = 0; k < voxels.size(); ++k)
    {
        std::size_t best = 0;
        // The channels are interleaved: value k of voxel v is at v * 2 + k. size() counts the
        // values of both channels, so half of it is the number of voxels, 32³ = 32768.
        for (std::size_t v = 0; v < values->size() / 2; ++v)
            if (values->pointer()[v * 2 + k] > values->pointer()[best * 2 + k])
                best = v;
        // x runs fastest, then y, and 1024 = 32 · 32 voxels make a slice. The first keypoint is
        // nearest to voxel (7, 21, 11), which has the index 7 + 21 · 32 + 11 · 1024 = 11943, and
        // 11943 % 32 = 7, 11943 / 32 % 32 = 21, 11943 / 1024 = 11.
        const Eigen::Vector3d peak(double(best % 32), double(best / 32 % 32), double(best / 1024));
        // The nearest voxel is at most half a voxel away on each axis. The bound includes 0.5
        // because the second keypoint has z = 26.5, where slices 26 and 27 are equally near.
        EXPECT_LE((peak - voxels[k]).cwiseAbs().maxCoeff(), 0.5) << k;
    }
}
}    // namespace
