// Extreme values for every numeric parameter of every algorithm the host lists, as a careless
// user would type them: each is refused in one line naming the parameter, or runs to a
// successful end on a tiny input. A value refused on the command line but set all the same
// (as a stored configuration or code may) is refused again by the run before it computes, or
// by the step that uses it.
#include "model/GenericASC.h"
#include "io/ASCIoAlgorithm.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/algo/FactoryRegistry.h"
#include "platform/algo/HostAlgorithmFactory.h"
#include "platform/algo/RevududuFile.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TemporaryDirectory.h"
#include "platform/hostapp/HostParameters.h"
#include "plugin/RivizedPlugin.h"
#include "plugin/RivizedPluginFactory.h"
#include "tests/platform/algorithms/TestMeshes.h"
#include "tests/plugin/PluginTestData.h"
#include "tests/shapemodel/ShapeModelTrainingFiles.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// The data one algorithm runs on, owned.
struct Scene
{
    std::vector<std::unique_ptr<Data>> owned;
    DataList data;

    template <class T>
    T& add(std::unique_ptr<T> element)
    {
        T& added = *element;
        data.add(element.get());
        owned.push_back(std::move(element));
        return added;
    }
};

/// An image set of one float image of 8³ voxels of 1 mm about the origin.
std::unique_ptr<SharedImageSet> tinyImage(Modality modality)
{
    ImageDescriptor descriptor(PixelType::Float, Eigen::Vector3i::Constant(8));
    descriptor.setSpacing(Eigen::Vector3d::Ones(), true);
    auto set = std::make_unique<SharedImageSet>();
    set->setModality(modality);
    set->add(std::make_shared<SharedImage>(ImageDescriptorWorld(descriptor, Eigen::Matrix4d::Identity())));
    return set;
}

/// A collection of one structure "s" holding a small closed mesh, or four keypoints that span
/// space moved by `shift`.
std::unique_ptr<GenericASC> tinyCollection(bool mesh, const Eigen::Vector3d& shift = Eigen::Vector3d::Zero())
{
    auto structure = std::make_unique<GenericAnatomicalStructure>("s");
    if (mesh)
        structure->meshes().set("m", icosphere(3.0, 1));
    else
        for (const auto& [key, point] : {std::pair{"a", Eigen::Vector3d(0, 0, 0)}, {"b", Eigen::Vector3d(3, 0, 0)},
                                         {"c", Eigen::Vector3d(0, 3, 0)}, {"d", Eigen::Vector3d(0, 0, 3)}})
            structure->keypoints()[key] = point + shift;
    auto collection = std::make_unique<GenericASC>();
    collection->addAnatomicalStructure("s", std::move(structure));
    return collection;
}

/// The words a parameter's help begins with, and the texts of 0, -1, NaN, infinity and 1e9 for
/// it; none for parameters that hold no number.
std::vector<std::string> extremesFor(const std::string& accepted)
{
    const auto startsWith = [&accepted](const char* kind) { return accepted.starts_with(kind); };
    if (startsWith("a number") || startsWith("a list of numbers"))
        return {"0", "-1", "nan", "inf", "1e9"};
    if (startsWith("an integer") || startsWith("a non-negative integer") || startsWith("an enumeration"))
        return {"0", "-1", "nan", "inf", "1000000000"};
    // "<n> numbers": every one of them.
    const std::size_t space = accepted.find(' ');
    if (space != std::string::npos && accepted.compare(space, 8, " numbers") == 0)
    {
        std::vector<std::string> values;
        for (const std::string one : {"0", "-1", "nan", "inf", "1e9"})
        {
            std::string all = one;
            for (int i = 1; i < std::stoi(accepted.substr(0, space)); ++i)
                all += " " + one;
            values.push_back(all);
        }
        return values;
    }
    return {};
}

/// An algorithm the host lists, the tiny data it runs on (made afresh for every run) and the
/// settings that make its run reach the parameters' effects.
struct Row
{
    std::string identifier;
    std::function<Scene()> scene;
    std::vector<Setting> base;
};

struct ParameterExtremesTest : testing::Test
{
    ParameterExtremesTest()
    {
        // The host's readers first, then the plug-in's file types: the training files load.
        static const bool hostReaders = [] {
            FactoryRegistry::get().addAlgorithmFactory(std::make_unique<HostAlgorithmFactory>());
            return true;
        }();
        static_cast<void>(hostReaders);
        plugin.init();
        // Their structure is not the mean shape's: each registration and batch ends at once,
        // while the run still goes through every step of the generation.
        for (int k = 0; k < 3; ++k)
        {
            const std::unique_ptr<GenericASC> sample = trainingShape({{"B", {"m"}}}, 0.1 * k, 0);
            RevududuFile((training.path() / fmt::format("sample-{}.brx", k)).string()).save(DataList{sample.get()});
        }
        const std::unique_ptr<GenericASC> exported = tinyCollection(true);
        ASCIoAlgorithm exporter(*exported);
        exporter.setLocation(archive());
        exporter.compute();
    }

    /// A collection archive of one tiny mesh, for the import's bounds.
    std::string archive() const { return (archiveFolder.path() / "tiny.zip").string(); }

    /// Creates the algorithm for the scene and configures it as the host does.
    std::unique_ptr<Algorithm> create(const Row& row, const Scene& scene, const std::vector<Setting>& settings)
    {
        const AlgorithmFactory::Descriptor* descriptor = factory.algorithmDescriptor(row.identifier);
        EXPECT_NE(descriptor, nullptr);
        std::unique_ptr<Algorithm> algorithm = descriptor ? descriptor->creator(scene.data) : nullptr;
        EXPECT_NE(algorithm, nullptr) << row.identifier << " is not created for its scene";
        if (!algorithm)
            return nullptr;
        Properties configuration;
        for (const Setting& setting : settings)
            configuration.setParam(setting.name, setting.value);
        algorithm->configure(&configuration);
        return algorithm;
    }

    // Announces the shaders while the test runs, and withdraws them after it.
    RivizedPlugin::RivizedPlugin plugin;
    RivizedPlugin::RivizedPluginFactory factory;
    Filesystem::TemporaryDirectory training;
    Filesystem::TemporaryDirectory archiveFolder;
};
}    // namespace

TEST_F(ParameterExtremesTest, EveryNumberIsRefusedInOneLineOrRunsToASuccessfulEnd)
{
    const std::vector<Row> rows = {
        {"RivizedPluginMaskAnatomicalStructure",
         [] {
             Scene s;
             s.add(tinyImage(Modality::CT));
             s.add(tinyCollection(true));
             return s;
         },
         {}},
        // Moved in place, the moving image follows the registration: its field and blending.
        {"RivizedPluginASCRegistration",
         [] {
             Scene s;
             s.add(tinyCollection(false));
             s.add(tinyCollection(false, Eigen::Vector3d(1, 0.5, 0)));
             s.add(tinyImage(Modality::CT));
             s.add(tinyImage(Modality::CT));
             return s;
         },
         {{"registrationMode", "0"}}},
        {"RivizedPluginSmoothMeshes",
         [] {
             Scene s;
             s.add(tinyCollection(true));
             return s;
         },
         {}},
        {"RivizedPluginApplyASCDeformation",
         [] {
             Scene s;
             s.add(tinyImage(Modality::CT));
             s.add(tinyCollection(false));
             s.add(tinyCollection(false, Eigen::Vector3d(1, 0.5, 0)));
             return s;
         },
         {}},
        // Three training files and a mean-shape update of one batch.
        {"RivizedPluginGenerateLinearShapeModel",
         [] {
             Scene s;
             s.add(trainingShape({{"A", {"m"}}}, 0, 0));
             return s;
         },
         {{"inputDirectory", training.path().string()},
          {"numInputs", "3"},
          {"numPCAValues", "1"},
          {"updateMeanShape", "true"},
          {"meanUpdateNumBatches", "1"},
          {"meanUpdateBatchSize", "2"}}},
        {"RivizedPluginEvaluateLinearShapeModel",
         [] {
             Scene s;
             GenericASC& model = s.add(tinyCollection(true));
             const int vertices = model.anatomicalStructure(0)->meshes()["m"].value()->numberOfVertices();
             AnatomicalStructureDeformation component{ScaledIso3()};
             component.meshDeformations.emplace(
                 "m", AnatomicalStructurePointwiseDeformation(
                          ScaledIso3(), std::vector<Eigen::Vector3d>(std::size_t(vertices), Eigen::Vector3d(0, 0, 1))));
             model.anatomicalStructure(0)->deformations()["pca_0"] = std::move(component);
             model.setFocus(0);
             return s;
         },
         {}},
        // The importer: the bounds on what an archive inflates to.
        {"RivizedPluginASCIoAlgorithm", [] { return Scene(); }, {{"location", archive()}}},
        {"RivizedPluginCompareASCAlgorithm",
         [] {
             Scene s;
             s.add(tinyCollection(true));
             s.add(tinyCollection(true));
             return s;
         },
         {}},
    };

    // Every algorithm the factory offers, listed as the host lists its parameters.
    PluginTestData offered;
    int runs = 0;
    for (const AlgorithmRow& listed : algorithmRows(offered))
    {
        const std::unique_ptr<Algorithm> lister = factory.algorithmDescriptor(listed.identifier)->creator(listed.data);
        ASSERT_NE(lister, nullptr) << listed.identifier;
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const Row& r) { return r.identifier == listed.identifier; });
        for (const NamedParameter& parameter : settableParameters(*lister))
            for (const std::string& value : extremesFor(parameter.parameter->acceptedValues()))
            {
                SCOPED_TRACE(listed.identifier + " --set " + parameter.name + "=" + value);
                ASSERT_NE(row, rows.end()) << "a numeric parameter of an algorithm without a scene";
                Scene scene = row->scene();
                std::unique_ptr<Algorithm> algorithm = create(*row, scene, row->base);
                ASSERT_NE(algorithm, nullptr);
                const std::optional<std::string> refusal = settingRefusal(*algorithm, {parameter.name, value});
                if (refusal)
                {
                    EXPECT_NE(refusal->find("\"" + parameter.name + "\""), std::string::npos) << *refusal;
                    EXPECT_EQ(refusal->find('\n'), std::string::npos) << *refusal;
                }
                std::vector<Setting> settings = row->base;
                settings.push_back({parameter.name, value});
                algorithm = create(*row, scene, settings);
                const std::optional<std::string> outside = algorithm->parameterOutsideRange();
                // A value its type cannot read ("nan" for an integer) is not taken at all; an
                // enumerator without a label is taken, as code may mean one.
                if (refusal && !outside)
                    continue;
                EXPECT_EQ(refusal.has_value(), outside.has_value()) << "the command line and the run agree";
                ScopedLogCapture log;
                EXPECT_NO_THROW(algorithm->compute());
                ++runs;
                std::vector<std::string> errors;
                for (const Log::Message& m : log.messages(Log::Error))
                    errors.push_back(m.text);
                if (outside)
                {
                    // The mean-shape update (the row runs one) holds its step size itself.
                    const std::vector<std::string> expected =
                        parameter.name == "meanUpdateStepSize"
                            ? std::vector<std::string>{"Mean update step size must be in [0,1]",
                                                       "Could not compute mean shape"}
                            : std::vector<std::string>{*outside};
                    EXPECT_EQ(algorithm->status(), Algorithm::Error);
                    EXPECT_EQ(errors, expected);
                }
                else
                    EXPECT_TRUE(algorithm->status() == Algorithm::Success || algorithm->status() == Algorithm::Unknown)
                        << "status " << algorithm->status() << ", errors: " << testing::PrintToString(errors);
            }
    }
    EXPECT_GT(runs, 0);
}

namespace
{
/// "<path><name>" of every parameter of the tree and its sub-trees that carries the attribute
/// "min" or "max".
void collectRangeAttributes(const Properties& tree, const std::string& path, std::set<std::string>& found)
{
    for (const std::string& name : tree.paramNames())
        for (const PropertiesDetail::Attribute& attribute : tree.paramAttributes(name))
            if (attribute.name == "min" || attribute.name == "max")
                found.insert(path + name);
    for (const Properties* sub : tree.subPropertiesList())
        collectRangeAttributes(*sub, path + sub->name() + "/", found);
}
}    // namespace

// A configuration stores what the parameters are, not the ranges that hold their values: only
// the comparison's sliders carry theirs, as the hint their editors show. The importer's bounds
// on what an archive inflates to are the host user's to set, and no configuration stores them.
TEST_F(ParameterExtremesTest, ConfigurationsStoreNoRangesAndNoBoundsOfTheImport)
{
    PluginTestData offered;
    std::set<std::string> ranged;
    for (const AlgorithmRow& listed : algorithmRows(offered))
    {
        const std::unique_ptr<Algorithm> algorithm =
            factory.algorithmDescriptor(listed.identifier)->creator(listed.data);
        ASSERT_NE(algorithm, nullptr) << listed.identifier;
        Properties configuration;
        algorithm->configuration(&configuration);
        collectRangeAttributes(configuration, listed.identifier + " ", ranged);
    }
    // Besides, the declarations of the inspected style rules carry the hints of their editors.
    const std::string declarations = "InspectStyleSheetsAlgorithm StyleSheets/styleRules/Declarations/";
    EXPECT_EQ(ranged, (std::set<std::string>{declarations + "alpha", declarations + "alpha_surface",
                                             declarations + "shininess_surface", declarations + "tube_end_t",
                                             "RivizedPluginCompareASCAlgorithm alphaCrossSection",
                                             "RivizedPluginCompareASCAlgorithm blending"}));

    const std::unique_ptr<GenericASC> collection = tinyCollection(true);
    for (const bool importer : {true, false})
    {
        SCOPED_TRACE(importer ? "import" : "export");
        const DataList data = importer ? DataList() : DataList{collection.get()};
        const std::unique_ptr<Algorithm> io = factory.algorithmDescriptor("RivizedPluginASCIoAlgorithm")->creator(data);
        ASSERT_NE(io, nullptr);
        Properties configuration;
        io->configuration(&configuration);
        EXPECT_EQ(configuration.paramNames(), (std::vector<std::string>{"includeImages", "includeMeshes", "location"}));
    }
}
