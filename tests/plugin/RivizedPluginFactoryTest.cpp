/*
 * Checks the plug-in's algorithm factory through its descriptors, the records from which the host
 * lists, tests and creates algorithms. The tests cover the registered identifiers and names with
 * their order, the algorithms offered for a given selection of data, and what a creator records,
 * logs or takes from the global I/O settings. A fixture supplies the factory and the sample data,
 * and algorithmRows gives a suitable data list per algorithm for the tests that create them.
 */
#include "plugin/RivizedPluginFactory.h"

#include "tests/plugin/PluginTestData.h"
#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// GoogleTest builds a new fixture for each test, so no test sees data that another has changed.
struct RivizedPluginFactoryTest : ::testing::Test
{
    const AlgorithmFactory::Descriptor& descriptor(const std::string& identifier) const
    {
        // An unknown identifier gives a null pointer. Throwing turns that into a test failure that
        // names the identifier, and the callers can use the reference without a check.
        const AlgorithmFactory::Descriptor* found = factory.algorithmDescriptor(identifier);
        if (!found)
            throw std::invalid_argument("no descriptor " + identifier);
        return *found;
    }

    RivizedPlugin::RivizedPluginFactory factory;
    PluginTestData data;
};

// Keeps the order of the descriptors, so comparing the result also checks the order in which
// algorithms are offered.
std::vector<std::string> identifiers(const std::vector<const AlgorithmFactory::Descriptor*>& descriptors)
{
    std::vector<std::string> result;
    for (const AlgorithmFactory::Descriptor* descriptor : descriptors)
        result.push_back(descriptor->identifier);
    return result;
}
}    // namespace

TEST_F(RivizedPluginFactoryTest, RegistersTheNineteenAlgorithmsInMenuOrder)
{
    EXPECT_EQ(factory.name(), "Rivized");
    EXPECT_FALSE(factory.isPublic());
    // Compared index by index, so the position of an entry matters as much as its text. A newly
    // registered algorithm has to be inserted here at the same place as in the factory.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"RivizedPluginConvertToMultiLabelMap", "Rivized;Convert Anatomical Structure to Label Map"},
        {"RivizedPluginGenericASCFromMultiLabelMap",
         "Rivized;Convert Label Map to Generic Anatomical Structure Collection"},
        {"RivizedPluginMaskAnatomicalStructure", "Rivized;Mask Anatomical Structure"},
        {"RivizedPluginASCRegistration", "Rivized;Anatomies Registration"},
        {"RivizedPluginSmoothMeshes", "Rivized;Smooth Meshes"},
        {"RivizedPluginASCAlgorithm", "Rivized;Anatomical Structures"},
        {"RivizedPluginApplyASCDeformation", "Rivized;Apply Anatomies Deformation"},
        {"RivizedPluginMergeASCAlgorithm", "Rivized;Merge Anatomical Structures"},
        {"RivizedPluginCombineASCSetAlgorithm", "Rivized;Combine into Set"},
        {"RivizedPluginSplitASCSetAlgorithm", "Rivized;Split Set"},
        {"RivizedPluginMoveFaceLabelsToHalfEdges", "Rivized;Move Face Labels to Half Edges"},
        {"RivizedPluginGenerateLinearShapeModel", "Rivized;Generate Linear Shape model"},
        {"RivizedPluginEvaluateLinearShapeModel", "Rivized;Evaluate Linear Shape model"},
        {"RivizedPluginASCProjectionAlgorithm", "Rivized;Project Anatomical Structures"},
        {"InspectStyleSheetsAlgorithm", "Rivized;Inspect Style Sheets"},
        {"RivizedPluginASCIoAlgorithm", "IO;Rivized;ASC File"},
        {"RivizedPluginCompareASCAlgorithm", "Rivized;Visually Compare Anatomical Structures"},
        {"RivizedPluginClearASCAlgorithm", "Rivized;Clear Structures"},
        {"RivizedPluginASC2D3DRegistration", "Rivized;ASC 2D-3D Registration"},
    };
    const std::vector<const AlgorithmFactory::Descriptor*> descriptors = factory.algorithmDescriptors();
    // Fatal on a mismatch, because the loop below indexes the descriptors by the length of the
    // expected list.
    ASSERT_EQ(descriptors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(descriptors[i]->identifier, expected[i].first);
        EXPECT_EQ(descriptors[i]->name, expected[i].second);
        EXPECT_EQ(descriptors[i]->attributes, Flags<AlgorithmFactory::Descriptor::AlgorithmAttributes>());
        // True for a single entry: the collection importer and exporter is the one I/O algorithm
        // here.
        EXPECT_EQ(descriptors[i]->isIo, expected[i].first == "RivizedPluginASCIoAlgorithm");
    }
}

// What the host offers for each selection of data: every rule of the nineteen classes, seen
// through their compatibility tests as the host's menus see them.
TEST_F(RivizedPluginFactoryTest, OffersEachAlgorithmForTheDataItSuits)
{
    PluginTestData& d = data;
    const std::string convert = "RivizedPluginConvertToMultiLabelMap";
    const std::string fromLabels = "RivizedPluginGenericASCFromMultiLabelMap";
    const std::string mask = "RivizedPluginMaskAnatomicalStructure";
    const std::string registration = "RivizedPluginASCRegistration";
    const std::string smooth = "RivizedPluginSmoothMeshes";
    const std::string editor = "RivizedPluginASCAlgorithm";
    const std::string apply = "RivizedPluginApplyASCDeformation";
    const std::string merge = "RivizedPluginMergeASCAlgorithm";
    const std::string combine = "RivizedPluginCombineASCSetAlgorithm";
    const std::string split = "RivizedPluginSplitASCSetAlgorithm";
    const std::string faceLabels = "RivizedPluginMoveFaceLabelsToHalfEdges";
    const std::string generate = "RivizedPluginGenerateLinearShapeModel";
    const std::string evaluate = "RivizedPluginEvaluateLinearShapeModel";
    const std::string project = "RivizedPluginASCProjectionAlgorithm";
    const std::string inspect = "InspectStyleSheetsAlgorithm";
    const std::string io = "RivizedPluginASCIoAlgorithm";
    const std::string compare = "RivizedPluginCompareASCAlgorithm";
    const std::string clear = "RivizedPluginClearASCAlgorithm";
    const std::string xray2d3d = "RivizedPluginASC2D3DRegistration";
    // What a single plain collection is offered, in registration order. The cases for a shape
    // model and for a foreign collection differ from it by a few entries: the model adds evaluate,
    // the foreign one loses merge.
    const std::vector<std::string> oneCollection = {smooth, editor, merge, combine, faceLabels,
                                                    generate, inspect, io, clear};
    // The offered list must follow the registration order, since it is compared as a sequence and
    // not as a set.
    struct Case
    {
        const char* what;
        DataList data;
        std::vector<std::string> offered;
    };
    // The order within a selection can count: a shape model followed by a collection is offered
    // evaluate, the reverse is not. Numbers count too: an image with one collection gets convert,
    // mask, editor and merge, while a second collection leaves merge and brings registration and
    // apply in place of the other three. An empty list means that nothing at all is offered, not
    // even the I/O algorithm.
    const Case cases[] = {
        {"nothing", {}, {io}},
        {"a collection", {d.first.get()}, oneCollection},
        {"a shape model",
         {d.model.get()},
         {smooth, editor, merge, combine, faceLabels, generate, evaluate, inspect, io, clear}},
        {"a collection of another type",
         {&d.foreign},
         {smooth, editor, combine, faceLabels, generate, inspect, io, clear}},
        {"two collections", {d.first.get(), d.second.get()}, {registration, merge, combine, compare}},
        {"a shape model and a collection",
         {d.model.get(), d.first.get()},
         {registration, merge, combine, evaluate, compare}},
        {"a collection and a shape model", {d.first.get(), d.model.get()}, {registration, merge, combine, compare}},
        {"three collections", {d.first.get(), d.second.get(), d.model.get()}, {registration, merge, combine}},
        {"an image and a collection", {d.ct.get(), d.first.get()}, {convert, mask, editor, merge}},
        {"an image and a collection set", {d.ct.get(), &d.set}, {convert}},
        {"a collection set", {&d.set}, {split}},
        {"a label map", {d.labelMap.get()}, {fromLabels}},
        {"a label map and a collection",
         {d.labelMap.get(), d.first.get()},
         {convert, fromLabels, mask, editor, merge}},
        {"a label map of floats", {d.floatLabelMap.get()}, {}},
        {"an image and two collections", {d.ct.get(), d.first.get(), d.second.get()}, {registration, apply, merge}},
        {"a collection and an X-ray image",
         {d.first.get(), d.xray.get()},
         {convert, mask, editor, merge, project, xray2d3d}},
        {"an X-ray image, a collection and a shape model", {d.xray.get(), d.first.get(), d.model.get()},
         {registration, apply, merge, xray2d3d}},
        {"two images and two collections", {d.ct.get(), d.xray.get(), d.first.get(), d.second.get()},
         {registration, merge, xray2d3d}},
        {"three images and two collections",
         {d.first.get(), d.second.get(), d.ct.get(), d.xray.get(), d.labelMap.get()},
         {merge, xray2d3d}},
        {"other data and a collection", {&d.other, d.first.get()}, {editor, merge}},
        {"two images", {d.ct.get(), d.xray.get()}, {}},
    };
    // All cases share the fixture's objects, so a compatibility test that altered its data could
    // also upset the cases after it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(identifiers(factory.compatibleDescriptors(c.data)), c.offered);
    }
    // Testing created nothing: the editor would have shown the collections' structures.
    for (const AnatomicalStructureCollection* collection : {d.first.get(), d.second.get(), d.model.get()})
        EXPECT_FALSE(collection->childrenEnabled());
    EXPECT_FALSE(d.foreign.childrenEnabled());
}

TEST_F(RivizedPluginFactoryTest, CreatedAlgorithmsKnowHowTheyWereMade)
{
    for (const AlgorithmRow& row : algorithmRows(data))
    {
        SCOPED_TRACE(row.identifier);
        // Calls the descriptor's own creator, the same path that must fill in the factory
        // information checked below.
        std::unique_ptr<Algorithm> algorithm = descriptor(row.identifier).creator(row.data);
        ASSERT_NE(algorithm, nullptr);
        EXPECT_EQ(algorithm->factoryInfo().identifier, row.identifier);
        EXPECT_EQ(algorithm->factoryInfo().name, row.displayName);
        // The recorded list must have the same elements in the same order as the one passed in.
        EXPECT_EQ(algorithm->factoryInfo().data.elements(), row.data.elements());
    }
}

TEST_F(RivizedPluginFactoryTest, ACreationThatThrowsIsLoggedOnceAndCreatesNothing)
{
    // A collection on which the evaluation's compatibility test throws std::out_of_range, as the
    // last check of this test confirms.
    ForeignCollection broken(1);
    const DataList list{&broken};
    const AlgorithmFactory::Descriptor& evaluation = descriptor("RivizedPluginEvaluateLinearShapeModel");

    ScopedLogCapture capture;
    // The creator must not let the exception out: its caller gets a null pointer and the log gets
    // the reason.
    EXPECT_EQ(evaluation.creator(list), nullptr);
    const std::vector<Log::Message> messages = capture.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].level, Log::Error);
    EXPECT_EQ(messages[0].category, "");
    // The message names the algorithm by its menu name, not by its identifier, and ends with the
    // cause.
    EXPECT_EQ(messages[0].text, "Cannot create algorithm Rivized;Evaluate Linear Shape model: no structure at 0");

    // The host's compatibility query gets the exception itself.
    EXPECT_THROW(evaluation.compatibilityTest(list), std::out_of_range);
}

// The host's global I/O settings reach the collection importer and exporter when they are made,
// and no other algorithm of the plug-in.
TEST_F(RivizedPluginFactoryTest, OnlyTheCollectionIoAlgorithmTakesTheGlobalIoSettings)
{
    // These settings are static and therefore shared by the whole process, not held by the factory
    // under test.
    Properties global;
    global.setParam("location", std::string("/data/collections"));
    IoAlgorithm::setGlobalSettings(global);
    // Holds the algorithms until the settings have been cleared, so that their configurations can
    // be read afterwards.
    std::vector<std::unique_ptr<Algorithm>> created;
    for (const AlgorithmRow& row : algorithmRows(data))
        created.push_back(descriptor(row.identifier).creator(row.data));
    // Cleared before any configuration is read: a location found below must have been taken when
    // the algorithm was made. Clearing also keeps the value from reaching later tests in the same
    // process.
    IoAlgorithm::setGlobalSettings({});

    for (const std::unique_ptr<Algorithm>& algorithm : created)
    {
        ASSERT_NE(algorithm, nullptr);
        SCOPED_TRACE(algorithm->factoryInfo().identifier);
        // A fresh object for each algorithm, so that a location written by one cannot be mistaken
        // for the next one's.
        Properties configuration;
        algorithm->configuration(&configuration);
        std::string location;
        const bool isCollectionIo = algorithm->factoryInfo().identifier == "RivizedPluginASCIoAlgorithm";
        // The lookup tells whether the key was found and fills in the value. The other algorithms
        // must lack the key altogether; an empty location would not do.
        EXPECT_EQ(configuration.param("location", location), isCollectionIo);
        if (isCollectionIo)
        {
            EXPECT_EQ(location, "/data/collections");
        }
    }
}
