/*
 * Trains linear shape models on small generated files and checks the result. A run of
 * GenerateLinearShapeModel registers the mean shape with each training file, gathers the
 * displacements of a mesh as columns of a sample matrix and decomposes that into components; with
 * updateMeanShape set, it first moves the mean shape using random batches. The tests point it at a
 * TrainingDirectory, call compute and read the model from takeOutput, along with log and progress
 * records. TestProgress(n) lets n polls pass and cancels at the next; a run cancelled this way
 * still ends with Success.
 */
#include "shapemodel/GenerateLinearShapeModel.h"

#include "platform/core/ScopedLogCapture.h"
#include "deformation/ASCDeformation.h"
#include "platform/core/RandomGenerator.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "registration/ASCRegistration.h"
#include "tests/shapemodel/ShapeModelTrainingFiles.h"

#include <Eigen/SVD>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
// The text has to match in full and the category has to be empty, so a message that merely
// contains the text, or one logged under a category, does not count.
bool logged(const ScopedLogCapture& log, int level, const std::string& text)
{
    const auto messages = log.messages(level);
    return std::any_of(messages.begin(), messages.end(),
                       [&](const Log::Message& m) { return m.text == text && m.category.empty(); });
}

// An empty prefix matches every message of the level, which is how the tests list all errors or
// all warnings. The order of the capture is kept, so whole lists can be compared.
std::vector<std::string> texts(const ScopedLogCapture& log, int level, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const Log::Message& m : log.messages(level))
        if (m.text.starts_with(prefix))
            found.push_back(m.text);
    return found;
}

/// One structure "A" with one mesh "m".
const MeshLayout single = {{"A", {"m"}}};

// Lists the keys in the store's order. The tests compare the complete list, so a surplus component
// shows up as well as a missing one.
std::vector<std::string> componentKeys(const AnatomicalStructure& structure)
{
    std::vector<std::string> keys;
    for (const auto& [key, entry] : structure.deformations())
        keys.push_back(key);
    return keys;
}

/// The samples of one mesh as the model gathers them: the displacements of the default
/// registration of the mean shape onto each training collection, one column per file.
Eigen::MatrixXd oracleSamples(const TrainingDirectory& files, int count, AnatomicalStructureCollection& mean,
                              const std::string& identifier, const std::string& key)
{
    // Columns are collected first because their number is not known in advance: a file whose
    // result lacks the structure, the mesh or its displacements adds none.
    std::vector<Eigen::VectorXd> columns;
    for (int k = 0; k < count; ++k)
    {
        // Owns the loaded collection for this pass. fixed refers into it and the registration
        // works on it, so it has to outlive both.
        std::unique_ptr<Data> loaded = RevududuFile(files.path(k)).load()->take(0);
        auto& fixed = dynamic_cast<AnatomicalStructureCollection&>(*loaded);
        // The training collection is the fixed side and the mean shape the one being moved, so the
        // displacements belong to the vertices of the mean shape. That is why columns from
        // different files have the same length.
        ASCRegistration registration(fixed, mean, nullptr, nullptr);
        registration.compute();
        const ASCDeformation* result = registration.resultDeformation();
        if (!result || !result->structureDeformations.count(identifier))
            continue;
        const auto& meshes = result->structureDeformations.at(identifier).meshDeformations;
        if (!meshes.count(key) || !meshes.at(key).displacements)
            continue;
        const auto& displacements = *meshes.at(key).displacements;
        Eigen::VectorXd column(3 * displacements.size());
        // Vertex j fills the rows 3j to 3j + 2 with x, y and z; vertex 2, for example, has the
        // rows 6, 7 and 8. The checks of the components below read the rows back in the same
        // layout.
        for (std::size_t j = 0; j < displacements.size(); ++j)
            column.segment<3>(3 * Eigen::Index(j)) = displacements[j];
        columns.push_back(column);
    }
    // The first column sets the number of rows, and no columns at all give a 0 by 0 matrix.
    // Copying the columns in relies on their equal length.
    Eigen::MatrixXd samples(columns.empty() ? 0 : columns[0].size(), Eigen::Index(columns.size()));
    for (std::size_t c = 0; c < columns.size(); ++c)
        samples.col(Eigen::Index(c)) = columns[c];
    return samples;
}
}    // namespace

TEST(GenerateLinearShapeModelTest, TheParametersAndTheirHintsAreThoseAHostShows)
{
    auto mean = trainingShape(single, 0, 0);
    GenerateLinearShapeModel generate(mean.get());
    Properties configuration;
    generate.configuration(&configuration);
    // The names are compared as a list, so their order counts too: moving a registration changes
    // what a host shows and fails here.
    const std::vector<std::string> expected = {"numInputs",           "numPCAValues",         "inputDirectory",
                                               "updateMeanShape",     "meanUpdateBatchSize",  "meanUpdateNumBatches",
                                               "meanUpdateStepSize"};
    std::vector<std::string> registered;
    for (const ParameterBase* parameter : generate.parameters())
        registered.push_back(parameter->name());
    EXPECT_EQ(registered, expected);
    EXPECT_EQ(configuration.paramType("inputDirectory"), PropertiesDetail::Path);
    EXPECT_EQ(generate.inputDirectory.attributes(), (std::map<std::string, std::string>{{"type", "OpenDirectory"}}));
    // Every number has the range a host shows and holds a run to; configurations hold no range.
    const std::pair<const ParameterBase*, std::map<std::string, std::string>> ranges[] = {
        {&generate.numInputs, {{"min", "2.000000"}, {"max", "100000.000000"}}},
        {&generate.numPCAValues, {{"min", "1.000000"}, {"max", "1000.000000"}}},
        {&generate.meanUpdateBatchSize, {{"min", "1.000000"}, {"max", "1000.000000"}}},
        {&generate.meanUpdateNumBatches, {{"min", "0.000000"}, {"max", "10000.000000"}}},
        {&generate.meanUpdateStepSize, {{"min", "0.000000"}, {"max", "1.000000"}}},
    };
    // The bounds are texts with six decimals, so a limit of 2 has to read "2.000000". They are
    // reported by bounds() alone and must not appear among the attributes of the parameter or of
    // the configuration.
    for (const auto& [parameter, bounds] : ranges)
    {
        EXPECT_EQ(parameter->bounds(), bounds) << parameter->name();
        EXPECT_TRUE(parameter->attributes().empty()) << parameter->name();
        EXPECT_TRUE(configuration.paramAttributes(parameter->name()).empty()) << parameter->name();
    }
}

TEST(GenerateLinearShapeModelTest, WithoutMeanShapeThereIsNoOutputAndARunLacksItsInput)
{
    // The capture has to exist before the algorithm, because a missing mean shape is already
    // reported during construction.
    ScopedLogCapture log;
    GenerateLinearShapeModel generate(nullptr);
    EXPECT_EQ(generate.status(), Algorithm::Error);
    EXPECT_TRUE(logged(log, Log::Error, "No mean shape provided"));
    EXPECT_TRUE(generate.takeOutput().empty());
    EXPECT_EQ(generate.getMeanShape(), nullptr);

    // Two files and one component would be enough for a run, so the mean shape is the one thing
    // lacking.
    TrainingDirectory files(2, single);
    generate.inputDirectory.setValue(files.text());
    generate.numPCAValues.setValue(1);
    // Without this, the message logged during construction would satisfy the check after compute.
    log.clear();
    generate.compute();
    // The status differs from the Error set at construction: a run that lacks its mean shape
    // reports a missing input.
    EXPECT_EQ(generate.status(), Algorithm::MissingInput);
    EXPECT_TRUE(logged(log, Log::Error, "No mean shape provided"));
    EXPECT_TRUE(logged(log, Log::Warning, "Not enough files in input directory"));
}

// Every failure found before the first registration, with the message a user reads. Values
// that no run can mean, and runs beyond any use, fail before anything is read or registered.
TEST(GenerateLinearShapeModelTest, RunsThatCannotStartSayWhy)
{
    // The directory ends up with seven files, of which five count: the extension has to be ".brx"
    // in lower case and at the very end of the name.
    TrainingDirectory five(5, single);
    std::ofstream(five.folder.path().string() + "/a.BRX") << "upper case";
    std::ofstream(five.folder.path().string() + "/b.brx.bak") << "backup";
    Filesystem::TemporaryDirectory empty;
    const std::string missing = (empty.path() / "none").string();
    using Setting = void (*)(GenerateLinearShapeModel&);
    struct Case
    {
        const char* what;
        std::string directory;
        Setting set;
        std::string message;
    };
    // Five files cannot give five components: once their mean is subtracted, five columns span at
    // most four directions. The number of files therefore has to be greater than the number of
    // components, and an equal number is refused.
    const Case cases[] = {
        {"missing directory", missing, [](GenerateLinearShapeModel&) {},
         "Input directory does not exist: '" + missing + "'"},
        {"no file", empty.path().string(), [](GenerateLinearShapeModel&) {},
         "No files found in input directory: '" + empty.path().string() + "'"},
        {"as many components as files, other extensions not counted", five.text(),
         [](GenerateLinearShapeModel& g) { g.numPCAValues.setValue(5); },
         "Number of files (5) must be greater than number of PCA values"},
        {"no component", five.text(), [](GenerateLinearShapeModel& g) { g.numPCAValues.setValue(0); },
         "the parameter \"numPCAValues\" is 0, but it takes an integer from 1 to 1000"},
        {"fewer than no component", five.text(), [](GenerateLinearShapeModel& g) { g.numPCAValues.setValue(-3); },
         "the parameter \"numPCAValues\" is -3, but it takes an integer from 1 to 1000"},
        {"empty batches", five.text(), [](GenerateLinearShapeModel& g) { g.meanUpdateBatchSize.setValue(0); },
         "the parameter \"meanUpdateBatchSize\" is 0, but it takes an integer from 1 to 1000"},
        {"batches of fewer than none", five.text(), [](GenerateLinearShapeModel& g) { g.meanUpdateBatchSize.setValue(-3); },
         "the parameter \"meanUpdateBatchSize\" is -3, but it takes an integer from 1 to 1000"},
        {"a billion batches", five.text(), [](GenerateLinearShapeModel& g) { g.meanUpdateNumBatches.setValue(1000000000); },
         "the parameter \"meanUpdateNumBatches\" is 1000000000, but it takes an integer from 0 to 10000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto mean = trainingShape(single, 0, 0);
        GenerateLinearShapeModel generate(mean.get());
        generate.inputDirectory.setValue(c.directory);
        // These settings come before c.set, which may overwrite them. The update is switched on
        // because the batch parameters are checked only when it is to run.
        generate.numPCAValues.setValue(1);
        generate.updateMeanShape.setValue(true);
        c.set(generate);
        ScopedLogCapture log;
        generate.compute();
        EXPECT_EQ(generate.status(), Algorithm::Error);
        EXPECT_TRUE(logged(log, Log::Error, c.message)) << testing::PrintToString(texts(log, Log::Error, ""));
        // The messages of a run at work begin with "Computing", so an empty list means that
        // neither a registration nor a decomposition was announced.
        EXPECT_TRUE(texts(log, Log::Info, "Computing").empty());
        // A failed run still hands out its copy of the mean shape, and that copy must not have
        // gained any components.
        const OwningDataList output = generate.takeOutput();
        ASSERT_EQ(output.size(), 1u);
        EXPECT_TRUE(componentKeys(*dynamic_cast<AnatomicalStructureCollection*>(output[0])->anatomicalStructure(0)).empty());
    }
}

// The batch size, the number of batches and the step size are the mean-shape update's: a run
// with the update refuses a value outside its range (the step size when the update starts), a
// run without it ignores them. No batch is an update that changes nothing.
TEST(GenerateLinearShapeModelTest, TheMeanShapeUpdatesParametersAreCheckedOnlyWhenItRuns)
{
    TrainingDirectory three(3, single);
    struct Case
    {
        const char* what;
        void (*set)(GenerateLinearShapeModel&);
        // Expected with the update switched on; with it switched off the same setting must cause
        // no error at all.
        std::vector<std::string> errorsOfTheUpdate;
    };
    // The step size yields two messages because it is refused inside the update, whose failure the
    // run then reports in turn. The batch values are stopped earlier by the range check, with a
    // single message.
    const Case cases[] = {
        {"a step beyond the whole", [](GenerateLinearShapeModel& g) { g.meanUpdateStepSize.setValue(1.5); },
         {"Mean update step size must be in [0,1]", "Could not compute mean shape"}},
        {"empty batches", [](GenerateLinearShapeModel& g) { g.meanUpdateBatchSize.setValue(0); },
         {"the parameter \"meanUpdateBatchSize\" is 0, but it takes an integer from 1 to 1000"}},
        {"fewer batches than none", [](GenerateLinearShapeModel& g) { g.meanUpdateNumBatches.setValue(-1); },
         {"the parameter \"meanUpdateNumBatches\" is -1, but it takes an integer from 0 to 10000"}},
        {"no batch", [](GenerateLinearShapeModel& g) { g.meanUpdateNumBatches.setValue(0); }, {}},
    };
    for (const Case& c : cases)
        for (const bool update : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (update ? " with" : " without") + " the update");
            auto mean = trainingShape(single, 0, 0);
            // An independent copy is needed for the comparison, since an update writes into the
            // caller's own mean shape.
            const std::unique_ptr<AnatomicalStructureCollection> before = mean->cloneCollection();
            GenerateLinearShapeModel generate(mean.get());
            generate.inputDirectory.setValue(three.text());
            generate.numPCAValues.setValue(1);
            generate.updateMeanShape.setValue(update);
            c.set(generate);
            // Cancels at the first poll, so a run that passes the checks ends with Success without
            // a wait for real registrations.
            TestProgress cancelled(0);
            generate.setProgress(&cancelled);
            ScopedLogCapture log;
            generate.compute();
            const std::vector<std::string> expected = update ? c.errorsOfTheUpdate : std::vector<std::string>{};
            EXPECT_EQ(texts(log, Log::Error, ""), expected);
            EXPECT_EQ(generate.status(), expected.empty() ? Algorithm::Success : Algorithm::Error);
            // No batch may begin in any of these cases: the update is refused, has zero batches or
            // is switched off.
            EXPECT_TRUE(texts(log, Log::Info, "Computing registration for batch").empty());
            const Mesh& kept = *mean->anatomicalStructure(0)->meshes()["m"].value();
            const Mesh& original = *before->anatomicalStructure(0)->meshes()["m"].value();
            for (int j = 0; j < kept.numberOfVertices(); ++j)
                ASSERT_EQ(kept.vertex(j), original.vertex(j)) << "the mean shape stays as it was";
        }
}

// The mean-shape update makes batches times the files a batch can hold registrations: up to
// the ceiling a run starts (here it is cancelled at once), beyond it the run is refused.
TEST(GenerateLinearShapeModelTest, AMeanShapeUpdateOfMoreRegistrationsThanTheCeilingIsRefused)
{
    // Ten files give 10000 * 10 = 100000 registrations, which is exactly the ceiling and still
    // allowed; eleven give 110000 and are refused.
    for (const int files : {10, 11})
    {
        SCOPED_TRACE(files);
        TrainingDirectory directory(files, single);
        auto mean = trainingShape(single, 0, 0);
        GenerateLinearShapeModel generate(mean.get());
        generate.inputDirectory.setValue(directory.text());
        generate.numPCAValues.setValue(1);
        generate.updateMeanShape.setValue(true);
        generate.meanUpdateNumBatches.setValue(10000);
        // Much larger than the directory. A batch cannot hold more files than there are, so the
        // estimate multiplies by 10 or 11; multiplying by 1000 would give ten million and refuse
        // both runs.
        generate.meanUpdateBatchSize.setValue(1000);
        TestProgress cancelled(0);
        generate.setProgress(&cancelled);
        ScopedLogCapture log;
        generate.compute();
        // The constant decides which outcome is expected, but the message below has the ceiling
        // written out as 100000. A change of maxRegistrations therefore has to be carried into
        // that text and perhaps into the numbers of files.
        if (files * 10000 <= GenerateLinearShapeModel::maxRegistrations)
        {
            EXPECT_EQ(generate.status(), Algorithm::Success);
            EXPECT_TRUE(log.messages(Log::Error).empty());
            continue;
        }
        EXPECT_EQ(generate.status(), Algorithm::Error);
        EXPECT_EQ(texts(log, Log::Error, ""),
                  std::vector<std::string>{"\"meanUpdateNumBatches\" 10000 and \"meanUpdateBatchSize\" 1000 imply "
                                           "110000 registrations of the mean-shape update, more than the 100000 a run "
                                           "may make"});
        EXPECT_TRUE(cancelled.records().empty()) << "nothing started";
    }
}

// One run on six training files with the real default registration: the model, its format and
// its numbers, checked against a decomposition of the samples gathered independently.
TEST(GenerateLinearShapeModelTest, BuildsTheModelFromTheRegistrationsOfEveryTrainingFile)
{
    // The number of components is left at its default here. The six files yield five of them,
    // which is the most that six centred columns can give.
    TrainingDirectory files(6, single);
    std::ofstream(files.folder.path().string() + "/notes.brx.bak") << "not a training file";
    auto mean = trainingShape(single, 0, 0);
    GenerateLinearShapeModel generate(mean.get());
    generate.inputDirectory.setValue(files.text());
    TestProgress progress;
    generate.setProgress(&progress);
    ScopedLogCapture log;
    generate.compute();
    ASSERT_EQ(generate.status(), Algorithm::Success);

    EXPECT_TRUE(logged(log, Log::Warning, "Not enough files in input directory"));
    EXPECT_TRUE(logged(log, Log::Info, "Done registering"));
    // 22 vertices with three coordinates each make the 66 rows. Six columns also show that the
    // backup file was not taken for a training file.
    EXPECT_TRUE(logged(log, Log::Info, "Computing PCA of A m with 66 rows and 6 cols"));
    // Two stages report progress: the registrations with one step for each of the six files, and
    // the decomposition with one step for the single mesh.
    ASSERT_EQ(progress.records().size(), 2u);
    EXPECT_EQ(progress.records()[0].description, "Computing registrations");
    EXPECT_EQ(progress.records()[0].steps, 6);
    EXPECT_EQ(progress.records()[1].description, "Computing PCA");
    EXPECT_EQ(progress.records()[1].steps, 1);
    EXPECT_EQ(progress.records()[1].currentStep, 1);

    OwningDataList output = generate.takeOutput();
    ASSERT_EQ(output.size(), 1u);
    auto* model = dynamic_cast<AnatomicalStructureCollection*>(output[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->name(), "PCA");
    const AnatomicalStructure& a = *model->anatomicalStructure(0);
    EXPECT_EQ(componentKeys(a), (std::vector<std::string>{"pca_0", "pca_1", "pca_2", "pca_3", "pca_4"}));

    Eigen::MatrixXd samples = oracleSamples(files, 6, *mean, "A", "m");
    ASSERT_EQ(samples.cols(), 6);
    // Subtracts the mean of each row, so that the decomposition describes how the samples deviate
    // from their average. Without this step the average itself would dominate the first component.
    samples.colwise() -= samples.rowwise().mean();
    // The thin U has 66 rows and 6 columns, one for each singular value. The sixth value is zero
    // up to rounding, because the centred columns add up to zero, so the loop compares five.
    const Eigen::JacobiSVD<Eigen::MatrixXd> oracle(samples, Eigen::ComputeThinU);
    const double largest = oracle.singularValues()(0);
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const auto& entry = a.deformations()["pca_" + std::to_string(i)];
        ASSERT_EQ(entry.value().meshDeformations.size(), 1u);
        const auto& displacements = *entry.value().meshDeformations.at("m").displacements;
        ASSERT_EQ(displacements.size(), 66u);
        double sigma = 0;
        ASSERT_TRUE(entry.attributes().param("singular_value", sigma));
        // The tolerance is relative to the largest singular value, since rounding errors in a
        // decomposition grow with that value and not with the one being compared.
        EXPECT_NEAR(sigma, oracle.singularValues()(i), 1e-6 * largest);
        // A component is the unit direction multiplied by its singular value, with no division by
        // the number of samples or its root. Someone who changes that scaling also changes what a
        // coefficient of 1 means.
        const Eigen::VectorXd expected = oracle.singularValues()(i) * oracle.matrixU().col(i);
        // A singular vector is fixed only up to its sign, and two solvers may choose differently.
        // The dot product summed over all vertices tells whether the component points along the
        // expected vector or against it; the comparison then uses that one sign for the whole
        // component, so a sign that varies between vertices still fails.
        double sign = 0;
        for (std::size_t j = 0; j < 66; ++j)
            sign += expected.segment<3>(3 * Eigen::Index(j)).dot(displacements[j]);
        sign = sign < 0 ? -1 : 1;
        for (std::size_t j = 0; j < 66; ++j)
            EXPECT_LE((displacements[j] - sign * expected.segment<3>(3 * Eigen::Index(j))).norm(), 1e-6 * largest)
                << "vertex " << j;
    }
    // The base shape of the model is the mean shape.
    const Mesh& modelMesh = *a.meshes()["m"].value();
    const Mesh& meanMesh = *mean->anatomicalStructure(0)->meshes()["m"].value();
    for (int j = 0; j < meanMesh.numberOfVertices(); ++j)
        ASSERT_EQ(modelMesh.vertex(j), meanMesh.vertex(j));

    // Handed over, the model is the caller's: a further run (cancelled at once) writes into a
    // new copy of the mean shape.
    TestProgress cancelled(0);
    generate.setProgress(&cancelled);
    generate.compute();
    EXPECT_EQ(generate.status(), Algorithm::Success);
    const OwningDataList again = generate.takeOutput();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->name(), "PCA");
    // The new copy has no components: the cancelled run gathered no samples, and nothing of the
    // first run's model was carried over.
    EXPECT_TRUE(componentKeys(*dynamic_cast<AnatomicalStructureCollection*>(again[0])->anatomicalStructure(0)).empty());
    // a still refers into the model held by output, so output has to live until here. The second
    // run must have left that model alone.
    EXPECT_EQ(componentKeys(a).size(), 5u);
}

// Cancelled at the third poll, two training files are registered; the second lacks mesh
// "first", which then has too few samples, while mesh "second" gets its model.
TEST(GenerateLinearShapeModelTest, ACancelledRunBuildsTheModelFromTheSamplesGathered)
{
    const MeshLayout layout = {{"A", {"first", "second"}}};
    // The file with index 1 gets the reduced layout. File 0 thus adds a sample to both meshes and
    // file 1 to "second" alone; as file 2 is not reached, "first" ends with one column and
    // "second" with two.
    TrainingDirectory files(3, layout, MeshLayout{{"A", {"second"}}}, 1);
    auto mean = trainingShape(layout, 0, 0);
    GenerateLinearShapeModel generate(mean.get());
    generate.inputDirectory.setValue(files.text());
    // One component needs two columns or more, since a single column becomes zero once its mean is
    // subtracted. "second" just meets this, and "first" does not.
    generate.numPCAValues.setValue(1);
    TestProgress progress(2);
    generate.setProgress(&progress);
    ScopedLogCapture log;
    generate.compute();

    EXPECT_EQ(generate.status(), Algorithm::Success);
    // The first two polls let one file through each, and the third one cancels.
    EXPECT_EQ(progress.polls(), 3);
    EXPECT_TRUE(logged(log, Log::Info, "Computing PCA of A first with 66 rows and 1 cols"));
    EXPECT_TRUE(logged(log, Log::Info, "Computing PCA of A second with 66 rows and 2 cols"));
    EXPECT_EQ(texts(log, Log::Warning, "Skipping mesh"), std::vector<std::string>{"Skipping mesh with too few columns"});
    const OwningDataList output = generate.takeOutput();
    const AnatomicalStructure& a = *dynamic_cast<const AnatomicalStructureCollection&>(*output[0]).anatomicalStructure(0);
    ASSERT_EQ(componentKeys(a), std::vector<std::string>{"pca_0"});
    const auto& pointwise = a.deformations()["pca_0"].value().meshDeformations;
    // A skipped mesh has no entry in the component at all, not one filled with zeros. "pca_0"
    // exists here on account of "second".
    ASSERT_EQ(pointwise.size(), 1u);
    EXPECT_EQ(pointwise.begin()->first, "second");
}

// The update moves the caller's mean shape, the same way at every run; the model is then a copy
// of the updated mean. Cancelled after the update: no sample registrations.
TEST(GenerateLinearShapeModelTest, TheMeanShapeUpdateMovesTheCallersMeanShapeReproducibly)
{
    const MeshLayout layout = {{"A", {"m"}}, {"B", {"n"}}};
    TrainingDirectory files(3, layout);
    const std::unique_ptr<GenericASC> original = trainingShape(layout, 0, 0);
    std::vector<std::unique_ptr<AnatomicalStructureCollection>> means;
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Each run gets its own copy of the same original, because the update writes into the
        // collection it is given. Reusing one would start the second run from a shape that had
        // already been moved.
        means.push_back(original->cloneCollection());
        GenerateLinearShapeModel generate(means.back().get());
        generate.inputDirectory.setValue(files.text());
        generate.numPCAValues.setValue(1);
        generate.updateMeanShape.setValue(true);
        generate.meanUpdateNumBatches.setValue(1);
        generate.meanUpdateBatchSize.setValue(1);
        generate.meanUpdateStepSize.setValue(0.5);
        // One poll passes for the single batch. The next comes after the update and cancels the
        // run before any sample is registered.
        TestProgress progress(1);
        generate.setProgress(&progress);
        ScopedLogCapture log;
        generate.compute();
        EXPECT_EQ(generate.status(), Algorithm::Success);
        EXPECT_TRUE(logged(log, Log::Info, "Computing mean shape from input directory"));
        EXPECT_TRUE(logged(log, Log::Info, "Computing registration for batch 1 of 1"));
        EXPECT_TRUE(texts(log, Log::Error, "").empty());
        ASSERT_GE(progress.records().size(), 1u);
        EXPECT_EQ(progress.records()[0].description, "Computing mean shape");
        EXPECT_EQ(progress.records()[0].steps, 1);

        const OwningDataList output = generate.takeOutput();
        const auto& model = dynamic_cast<const AnatomicalStructureCollection&>(*output[0]);
        const Mesh& updated = *means.back()->anatomicalStructure(0)->meshes()["m"].value();
        const Mesh& before = *original->anatomicalStructure(0)->meshes()["m"].value();
        const Mesh& copied = *model.anatomicalStructure(0)->meshes()["m"].value();
        // The largest distance a vertex has moved. Half a step towards one training file has to
        // exceed 0.05 somewhere, which shows that the update took effect but says nothing about
        // its accuracy.
        double moved = 0;
        for (int j = 0; j < before.numberOfVertices(); ++j)
        {
            moved = std::max(moved, (updated.vertex(j) - before.vertex(j)).norm());
            // Compared exactly, so the model has to be copied from the mean shape after the
            // update; a copy taken before it would still have the old vertices.
            ASSERT_EQ(copied.vertex(j), updated.vertex(j));
        }
        EXPECT_GT(moved, 0.05);
    }
    // Two separate algorithms have to agree to the last bit, which requires that both draw the
    // same batch. The meshes are reached through begin() because the structures name theirs
    // differently, "m" and "n".
    for (int s = 0; s < 2; ++s)
    {
        const Mesh& first = *means[0]->anatomicalStructure(s)->meshes().begin()->second.value();
        const Mesh& second = *means[1]->anatomicalStructure(s)->meshes().begin()->second.value();
        for (int j = 0; j < first.numberOfVertices(); ++j)
            ASSERT_EQ(first.vertex(j), second.vertex(j));
    }
}

// Batches follow one random permutation per batch: the first is the shuffle of the indices by a
// generator seeded with 42; later ones differ; a new algorithm starts over.
TEST(GenerateLinearShapeModelTest, BatchesAreDrawnAfreshFromOneSeededSequence)
{
    const MeshLayout layout = {{"A", {"m"}}, {"B", {"n"}}};
    // File 2 has structure A but not B and so lacks a part of the mean shape, and sample-9.brx
    // cannot be read. Both take part in the shuffle but add nothing to a batch.
    TrainingDirectory files(6, layout, MeshLayout{{"A", {"m"}}}, 2);
    std::ofstream(files.folder.path().string() + "/sample-9.brx") << "not a container file";
    auto mean = trainingShape(layout, 0, 0);
    const auto names = [](const std::vector<std::unique_ptr<AnatomicalStructureCollection>>& batch) {
        std::vector<std::string> result;
        for (const auto& collection : batch)
            result.push_back(collection->name());
        return result;
    };

    // The files in name order: sample-0 ... sample-5, sample-9.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 9};
    Random::Generator generator(42);
    Random::Pcg64Engine& engine = generator.engine();
    // A Fisher-Yates shuffle that goes upwards: step k swaps place k with one drawn from 0 to k,
    // so k = 1 chooses between two places and k = 6 among all seven. The algorithm has to make the
    // same draws in the same order; another way of shuffling would give another order from the
    // same seed.
    for (std::uint64_t k = 1; k < order.size(); ++k)
        std::swap(order[k], order[engine() % (k + 1)]);
    std::vector<std::string> expected;
    // Unusable files are passed over and the batch is filled from those that follow. An order
    // beginning 4, 2, 0, 9, 5, for example, would give the samples 4, 0 and 5.
    for (int index : order)
        if (index != 2 && index != 9 && expected.size() < 3)
            expected.push_back("sample " + std::to_string(index));

    GenerateLinearShapeModel generate(mean.get());
    generate.inputDirectory.setValue(files.text());
    generate.meanUpdateBatchSize.setValue(3);
    ScopedLogCapture log;
    const auto first = generate.getRandomDataBatch();
    EXPECT_EQ(names(first), expected);
    for (const auto& collection : first)
        EXPECT_EQ(collection->numAnatomicalStructures(), 2);
    // Five batches are drawn in all from the same algorithm. More than two different ones have to
    // appear, which rules out one fixed batch or two that alternate, while chance repeats are
    // tolerated.
    std::set<std::vector<std::string>> distinct = {names(first)};
    for (int b = 0; b < 4; ++b)
        distinct.insert(names(generate.getRandomDataBatch()));
    EXPECT_GT(distinct.size(), 2u);
    const std::string skipped = "Skipping file: " + files.path(2) +
                                " because it does not contain anatomical structures of interest";
    const std::string unreadable = "Could not load file " + files.folder.path().string() + "/sample-9.brx";
    // Either message will do here: a batch stops once it has three usable files, so one of the two
    // others may not have been reached.
    EXPECT_TRUE(logged(log, Log::Warning, skipped) || logged(log, Log::Error, unreadable));

    // A second algorithm begins with the same first batch, so the position in the random sequence
    // belongs to the object and is not shared between objects.
    GenerateLinearShapeModel fresh(mean.get());
    fresh.inputDirectory.setValue(files.text());
    fresh.meanUpdateBatchSize.setValue(3);
    EXPECT_EQ(names(fresh.getRandomDataBatch()), expected);
    // Ten are asked for, but five of the seven files are usable, so the whole list is gone
    // through. The batch comes back smaller than its size without failing, and this time both
    // unusable files are certain to be reported.
    fresh.meanUpdateBatchSize.setValue(10);
    log.clear();
    EXPECT_EQ(fresh.getRandomDataBatch().size(), 5u);
    EXPECT_TRUE(logged(log, Log::Warning, skipped));
    EXPECT_TRUE(logged(log, Log::Error, unreadable));
}

// Only a list of one displacement per vertex of the record's mesh is a sample: a longer one
// would run past its column, a shorter or empty one leave rows undefined.
TEST(GenerateLinearShapeModelTest, OnlyDisplacementsOfEveryVertexBecomeASample)
{
    GenerateLinearShapeModel::FactorMap records;
    // A reference into records, so the checks after each call see what addSamples has written to
    // this entry.
    GenerateLinearShapeModel::FactorStruct& record = records["L1"]["mesh"];
    record.vertexCount = 2;
    // Two vertices with three coordinates each need six rows, and there is room for two samples.
    // -7 occurs in none of the displacements, so an element that was not written shows up in the
    // final comparison.
    record.samples = Eigen::MatrixXd::Constant(6, 2, -7.0);
    // Builds a deformation with one structure and one mesh. std::nullopt gives a mesh entry
    // without displacements, which is passed over silently, whereas an empty list counts as one of
    // the wrong length and is warned about.
    const auto deformationWith = [](const std::string& identifier, const std::string& key,
                                    std::optional<std::vector<Eigen::Vector3d>> displacements) {
        ASCDeformation deformation{ScaledIso3()};
        AnatomicalStructureDeformation structure{ScaledIso3()};
        structure.meshDeformations.emplace(key, AnatomicalStructurePointwiseDeformation(ScaledIso3(), displacements));
        deformation.structureDeformations.emplace(identifier, std::move(structure));
        return deformation;
    };
    const Eigen::Vector3d a(1, 2, 3), b(4, 5, 6);
    struct Case
    {
        const char* what;
        ASCDeformation deformation;
        int filledAfter;
        std::string warning;
    };
    // The cases share one record and build on each other, so their order matters. The first fills
    // a column, the rejected ones leave filledColumns at 1, and "the last column" raises it to 2.
    // From then on even a list of the right length is left out, with the same message. A structure
    // or key without a record is passed over before its length is looked at, which is why the
    // single vector under "cloud" causes no warning.
    Case cases[] = {
        {"one per vertex", deformationWith("L1", "mesh", std::vector{a, b}), 1, ""},
        {"one too many", deformationWith("L1", "mesh", std::vector{a, b, a}), 1,
         "Displacements of L1 mesh hold 3 vectors for a mesh of 2 vertices: sample left out"},
        {"empty", deformationWith("L1", "mesh", std::vector<Eigen::Vector3d>{}), 1,
         "Displacements of L1 mesh hold 0 vectors for a mesh of 2 vertices: sample left out"},
        {"no displacements", deformationWith("L1", "mesh", std::nullopt), 1, ""},
        {"another key", deformationWith("L1", "cloud", std::vector{a}), 1, ""},
        {"another structure", deformationWith("L2", "mesh", std::vector{a, b}), 1, ""},
        {"the last column", deformationWith("L1", "mesh", std::vector{b, a}), 2, ""},
        {"no column left", deformationWith("L1", "mesh", std::vector{a, b}), 2,
         "Displacements of L1 mesh hold 2 vectors for a mesh of 2 vertices: sample left out"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        GenerateLinearShapeModel::addSamples(c.deformation, records);
        EXPECT_EQ(record.filledColumns, c.filledAfter);
        EXPECT_EQ(texts(log, Log::Warning, ""), c.warning.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.warning});
    }
    Eigen::MatrixXd expected(6, 2);
    // The comma initialiser fills row by row. Read downwards, the first column is 1 to 6 (a, then
    // b) and the second is 4, 5, 6, 1, 2, 3 (b, then a), with no -7 left and nothing from the
    // rejected cases.
    expected << 1, 4, 2, 5, 3, 6, 4, 1, 5, 2, 6, 3;
    EXPECT_EQ(record.samples, expected);
}
