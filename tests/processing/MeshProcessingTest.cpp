// The two algorithms that change every mesh of a collection in place: smoothing by re-meshing,
// and face labels moved onto half-edge colours.
#include "processing/MoveFaceLabelsToHalfEdges.h"
#include "processing/SmoothMeshes.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/core/TestProgress.h"
#include "platform/data/Mesh.h"
#include "tests/platform/algorithms/TestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

using namespace Revududu;
using Revududu::AnatomicalStructureProcessing::MoveFaceLabelsToHalfEdges;
using Revududu::AnatomicalStructureProcessing::SmoothMeshes;

namespace
{
// In millimetres. The noise is divided by this radius to become a scale factor, so an offset of
// 0.5 gives 1 + 0.5 / 10 = 1.05 and puts a vertex of the sphere at 10.5 mm.
constexpr double noisySphereRadius = 10.0;

// A sphere of 20 mm across about `centre`, every vertex moved along its radius by up to ±0.5 mm.
std::unique_ptr<Mesh> noisySphere(const Eigen::Vector3d& centre, unsigned seed)
{
    std::unique_ptr<Mesh> mesh = Testing::icosphere(noisySphereRadius, 3);
    // The seed fixes the noise, so a mesh is the same on each run of one build, and a threshold
    // that passes once keeps passing.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    // The scaling has to come before `centre` is added: about the origin it moves a vertex along
    // its own radius, while after the shift it would also push the whole sphere away from the
    // origin.
    for (int v = 0; v < mesh->numberOfVertices(); ++v)
        mesh->setVertex(v, mesh->vertex(v) * (1.0 + noise(generator) / noisySphereRadius) + centre);
    return mesh;
}

// Two structures with one noisy sphere each, stored under the same mesh name. `meshes` holds plain
// pointers that own nothing. A run that replaces a mesh may leave them pointing at a destroyed
// one, so the tests only compare them as addresses and never read through them.
struct Collection
{
    Collection()
    {
        for (int i = 0; i < 2; ++i)
        {
            auto structure = std::make_unique<GenericAnatomicalStructure>(names[i]);
            // Seeds 1 and 2 give the two spheres different noise.
            structure->meshes().set("Revududu.Spine.Vertebra", noisySphere(centres[i], unsigned(i + 1)));
            // The value sits on the entry, not in the mesh, which lets a test see whether the
            // entry survives when its mesh is exchanged. 0.75 is exact in binary, so it can be
            // compared with ==.
            structure->meshes()["Revududu.Spine.Vertebra"].modify([](Properties& a) { a.setParam("confidence", 0.75); });
            collection.addAnatomicalStructure(names[i], std::move(structure));
            // `structure` is null after the move above, so the mesh has to be fetched through the
            // collection. The index i relies on structures keeping the order in which they were
            // added.
            meshes[i] = collection.anatomicalStructure(i)->meshes()["Revududu.Spine.Vertebra"].value().get();
        }
    }
    const std::string names[2] = {"L1", "L2"};
    // The second centre lies off the origin on all three axes, so a result that lost its position
    // would show as a large distance from the expected sphere.
    const Eigen::Vector3d centres[2] = {{0, 0, 0}, {3, -5, 40}};
    GenericASC collection;
    /// The meshes before any run.
    const Mesh* meshes[2] = {};
};

/// What every task reported was doing, in the order they opened.
std::vector<std::string> descriptionsOf(const TestProgress& progress)
{
    std::vector<std::string> descriptions;
    for (const TestProgress::Record& record : progress.records())
        descriptions.push_back(record.description);
    return descriptions;
}

/// The tasks of the structures, without those each mesh's re-meshing opens within them.
std::vector<TestProgress::Record> smoothingTasks(const TestProgress& progress)
{
    // Matched by the exact description text: if the algorithm words its task differently, this
    // list comes back empty and the size checks of the callers fail.
    std::vector<TestProgress::Record> tasks;
    for (const TestProgress::Record& record : progress.records())
        if (record.description == "Smoothing meshes...")
            tasks.push_back(record);
    return tasks;
}
}    // namespace

// Measures each mesh's RMS distance from the ideal sphere before the run and requires a smaller
// one afterwards, so the noise itself is the yardstick and no absolute smoothness is assumed.
TEST(SmoothMeshesTest, EveryMeshIsReplacedByAClosedSmootherSurfaceKeepingItsEntry)
{
    Collection c;
    std::vector<double> before;
    std::vector<const Mesh*> old;
    for (int i = 0; i < 2; ++i)
    {
        const auto& entry = c.collection.anatomicalStructure(i)->meshes()["Revududu.Spine.Vertebra"];
        before.push_back(Testing::rmsDistanceFromSphere(*entry.value(), c.centres[i], noisySphereRadius));
        old.push_back(entry.value().get());
    }
    int modified = 0;
    // Connected only now, so that the set and modify calls which built the collection are not
    // counted.
    for (int i = 0; i < 2; ++i)
        c.collection.anatomicalStructure(i)->meshes().entryModified.connect(
            [&modified](const std::string&, auto, auto&) { ++modified; });

    SmoothMeshes algorithm(c.collection);
    algorithm.smoothing.setValue(10);
    algorithm.resolution.setValue(1.0);
    TestProgress progress;
    algorithm.setProgress(&progress);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    EXPECT_EQ(modified, 2) << "one announcement per mesh";

    const std::vector<TestProgress::Record> tasks = smoothingTasks(progress);
    // Fatal, because the loop below indexes `tasks` by structure.
    ASSERT_EQ(tasks.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(c.names[i]);
        // One step per mesh, and each structure has one mesh here.
        EXPECT_EQ(tasks[std::size_t(i)].steps, 1);
        EXPECT_EQ(tasks[std::size_t(i)].currentStep, 1);
        EXPECT_FALSE(tasks[std::size_t(i)].open);

        const auto& entry = c.collection.anatomicalStructure(i)->meshes()["Revududu.Spine.Vertebra"];
        const Mesh& smooth = *entry.value();
        // Only the addresses are compared; the old mesh may no longer exist.
        EXPECT_NE(&smooth, old[std::size_t(i)]);
        double confidence = 0.0;
        EXPECT_TRUE(entry.attributes().param("confidence", confidence));
        EXPECT_EQ(confidence, 0.75);
        // Every edge in exactly two faces, consistently oriented.
        EXPECT_TRUE(smooth.isWatertight());
        EXPECT_LT(Testing::rmsDistanceFromSphere(smooth, c.centres[i], noisySphereRadius), before[std::size_t(i)]);
        // 4/3 · π · 10³ is about 4189 mm³, so the tolerance of 2 % is about 84 mm³. As the volume
        // is signed, a surface turned inside out would give about -4189 and fail as well.
        const double sphere = 4.0 / 3.0 * std::numbers::pi * std::pow(noisySphereRadius, 3);
        EXPECT_NEAR(Testing::signedVolume(smooth), sphere, 0.02 * sphere);
    }
}

// Runs with untouched parameters over three structures: L1 with one mesh, L2 with a good and an
// empty mesh, and one without meshes. The failure in L2 must neither undo the good mesh beside it
// nor keep the third structure from being visited.
TEST(SmoothMeshesTest, DefaultsStillReMeshAndFailuresKeepTheirEntries)
{
    Collection c;
    auto& meshes = c.collection.anatomicalStructure(1)->meshes();
    meshes.set("empty", std::make_unique<Mesh>("empty"));
    Mesh* empty = meshes["empty"].value().get();
    const Mesh* noisy = meshes["Revududu.Spine.Vertebra"].value().get();
    // Read before the run, since `noisy` may be gone once its entry has a new mesh; after that it
    // serves only as an address.
    const int noisyVertices = noisy->numberOfVertices();
    c.collection.addAnatomicalStructure("bare", std::make_unique<GenericAnatomicalStructure>("bare"));

    SmoothMeshes algorithm(c.collection);
    // No smoothing passes by default, yet the surface is still rebuilt on a grid of 1 mm, which is
    // why the vertex count changes below.
    EXPECT_EQ(algorithm.smoothing.value(), 0);
    EXPECT_EQ(algorithm.resolution.value(), 1.0);
    TestProgress progress;
    algorithm.setProgress(&progress);
    ScopedLogCapture log;
    algorithm.compute();

    EXPECT_NE(meshes["Revududu.Spine.Vertebra"].value().get(), noisy);
    EXPECT_NE(meshes["Revududu.Spine.Vertebra"].value()->numberOfVertices(), noisyVertices);
    EXPECT_EQ(meshes["empty"].value().get(), empty);
    // The host's distance volume states its own reason first.
    const std::vector<Log::Message> errors = log.messages(Log::Error);
    // Guards the calls to back(). The number of errors is left open because a lower layer logs its
    // own before the algorithm's, which has to be the last.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().category, "");
    EXPECT_EQ(errors.back().text, "Failed to smooth mesh empty in structure L2");
    EXPECT_EQ(algorithm.status(), Algorithm::Error) << "a mesh that could not be smoothed fails the run";

    const std::vector<TestProgress::Record> tasks = smoothingTasks(progress);
    ASSERT_EQ(tasks.size(), 3u);
    // L2 holds the vertebra and the empty mesh, hence two steps.
    EXPECT_EQ(tasks[1].steps, 2);
    EXPECT_EQ(tasks[1].currentStep, 2) << "a failed mesh still advances the task";
    EXPECT_EQ(tasks[2].steps, 0) << "a structure without meshes opens a task of no steps";
    EXPECT_FALSE(tasks[2].open);
}

// A stored configuration holds the two parameters and nothing about them: no hints for
// editors, and no ranges, as everywhere.
TEST(SmoothMeshesTest, AStoredConfigurationHoldsTheTwoParametersWithoutAttributes)
{
    Collection c;
    SmoothMeshes algorithm(c.collection);
    Properties configuration;
    algorithm.configuration(&configuration);
    // The whole list is compared, so a parameter added to the algorithm has to be added here too.
    EXPECT_EQ(configuration.paramNames(), (std::vector<std::string>{"resolution", "smoothing"}));
    // Attributes could come in at two places, on the parameter itself and next to its stored
    // value, so both are checked.
    for (const ParameterBase* parameter : algorithm.parameters())
    {
        EXPECT_TRUE(parameter->attributes().empty()) << parameter->name();
        EXPECT_TRUE(configuration.paramAttributes(parameter->name()).empty()) << parameter->name();
    }
}

// Values no run can mean, and a resolution whose grid would not fit, are refused before any
// mesh changes, in one error naming the parameter (and the grid it implies).
TEST(SmoothMeshesTest, ValuesOutsideTheRangeAndGridsTooLargeAreRefusedBeforeAnyMeshChanges)
{
    struct Case
    {
        double resolution;
        int smoothing;
        // Only the beginning of the message: the grid case goes on with sizes that depend on the
        // noisy mesh, and its end is checked separately.
        std::string error;
    };
    // The first six cases break a range, the last one does not: 0.01 is the lowest resolution
    // allowed, but 20 mm / 0.01 mm makes 2000 voxels a side and 2000³ = 8·10⁹ in all, so the grid
    // limit has to catch it. NaN needs its own case because it compares false with everything, and
    // a test such as x < 0.01 || x > 100 would let it through.
    const Case cases[] = {
        {std::nan(""), 0, "the parameter \"resolution\" is nan, but it takes a number from 0.01 to 100"},
        {-1.0, 0, "the parameter \"resolution\" is -1, but it takes a number from 0.01 to 100"},
        {0.0, 0, "the parameter \"resolution\" is 0, but it takes a number from 0.01 to 100"},
        {std::numeric_limits<double>::infinity(), 0,
         "the parameter \"resolution\" is inf, but it takes a number from 0.01 to 100"},
        {1.0, -1, "the parameter \"smoothing\" is -1, but it takes an integer from 0 to 1000"},
        {1.0, 1000000000, "the parameter \"smoothing\" is 1000000000, but it takes an integer from 0 to 1000"},
        // Some 2000 voxels along each of the sphere's 20 mm.
        {0.01, 0, "\"resolution\" 0.01 mm implies a re-meshing grid for mesh Revududu.Spine.Vertebra of structure L1 of "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // A new collection for each case, so that no case starts from meshes another one changed.
        Collection data;
        const Mesh* before = data.collection.anatomicalStructure(0)->meshes()["Revududu.Spine.Vertebra"].value().get();
        SmoothMeshes algorithm(data.collection);
        algorithm.resolution.setValue(c.resolution);
        algorithm.smoothing.setValue(c.smoothing);
        TestProgress progress;
        algorithm.setProgress(&progress);
        ScopedLogCapture log;
        algorithm.compute();
        EXPECT_EQ(algorithm.status(), Algorithm::Error);
        EXPECT_EQ(data.collection.anatomicalStructure(0)->meshes()["Revududu.Spine.Vertebra"].value().get(), before);
        EXPECT_TRUE(progress.records().empty()) << "no mesh was started";
        const std::vector<Log::Message> errors = log.messages(Log::Error);
        // Exactly one error: with two meshes in the collection, a refusal repeated for each mesh
        // would give two.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.starts_with(c.error)) << errors[0].text;
        if (c.resolution == 0.01)
        {
            // 2^27 voxels are a cube of 512 a side.
            EXPECT_TRUE(errors[0].text.ends_with(" voxels, more than the 134217728 (2^27) a grid may hold"))
                << errors[0].text;
        }
    }
}

// Between meshes the run asks whether it should stop: cancelled, it leaves the rest unchanged
// and fails.
TEST(SmoothMeshesTest, ACancelledRunStopsBeforeTheNextMesh)
{
    /// Cancels at the poll of the second structure's task, before its mesh.
    struct CancellingAtTheSecondStructure : TestProgress
    {
        bool cancelRequested(const Task& task) override
        {
            // The base still sees the poll, but its answer is dropped; the next line alone
            // decides.
            TestProgress::cancelRequested(task);
            // A task is already recorded when it polls, so the count is 1 during the first
            // structure and 2 at the second one's first poll. The description keeps the polls of
            // the nested grid tasks out of the decision.
            return task.description() == "Smoothing meshes..." && smoothingTasks(*this).size() == 2;
        }
    };
    Collection c;
    SmoothMeshes algorithm(c.collection);
    CancellingAtTheSecondStructure progress;
    algorithm.setProgress(&progress);
    ScopedLogCapture log;
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Error);
    // The first mesh was finished before the cancellation and stays replaced: a cancelled run does
    // not roll back.
    EXPECT_NE(c.collection.anatomicalStructure(0)->meshes()["Revududu.Spine.Vertebra"].value().get(), c.meshes[0]);
    EXPECT_EQ(c.collection.anatomicalStructure(1)->meshes()["Revududu.Spine.Vertebra"].value().get(), c.meshes[1]);
    EXPECT_TRUE(log.messages(Log::Error).empty()) << "a cancelled run fails without a word";
}

// A mesh's re-meshing reports within the structure's task, its distance grid slice by slice, so
// that a fine resolution that takes seconds a mesh never goes without a word; cancelled there,
// the mesh stays as it was, and the run fails without a word.
TEST(SmoothMeshesTest, EachMeshReportsItsGridAndStopsWithinItWhenCancelled)
{
    Collection c;
    SmoothMeshes algorithm(c.collection);
    TestProgress progress;
    algorithm.setProgress(&progress);
    algorithm.compute();
    ASSERT_EQ(algorithm.status(), Algorithm::Success);
    // The outer task opens first and the grid's within it, so the records list them in this order
    // for each structure.
    const std::vector<std::string> perStructure = {"Smoothing meshes...", "Computing the distance to the surface"};
    std::vector<std::string> expected = perStructure;
    expected.insert(expected.end(), perStructure.begin(), perStructure.end());
    EXPECT_EQ(descriptionsOf(progress), expected);
    // A sphere of 20 mm across on a grid of 1 mm, with its margin: a step a slice.
    const TestProgress::Record& grid = progress.records()[1];
    EXPECT_GT(grid.steps, 20);
    EXPECT_EQ(grid.currentStep, grid.steps);
    EXPECT_FALSE(grid.open);

    Collection again;
    SmoothMeshes cancelled(again.collection);
    // The structure's poll before its mesh passes; the grid's first stops it.
    TestProgress cancelling(1);
    cancelled.setProgress(&cancelling);
    ScopedLogCapture log;
    cancelled.compute();
    EXPECT_EQ(cancelled.status(), Algorithm::Error);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(again.collection.anatomicalStructure(i)->meshes()["Revududu.Spine.Vertebra"].value().get(),
                  again.meshes[i]);
    EXPECT_TRUE(log.messages(Log::Error).empty()) << "a cancelled run fails without a word";
    // The pair appears once, not twice: the second structure's task was never opened.
    EXPECT_EQ(descriptionsOf(cancelling), perStructure) << "nothing after the cancelled grid";
}

// Four faces share their vertices, so one vertex has to carry several colours. Vertex 3, for
// instance, is a corner of faces 1, 2 and 3 and needs 128/255, 1 and 300/255 in turn, which a
// colour per vertex could not hold.
TEST(MoveFaceLabelsToHalfEdgesTest, EachFacesLabelOver255ColoursItsThreeCornersAndNoStoreHearsOfIt)
{
    GenericASC collection;
    auto structure = std::make_unique<GenericAnatomicalStructure>("L1");
    auto labelled = std::make_unique<Mesh>("labelled");
    for (int v = 0; v < 6; ++v)
        labelled->addVertex(Eigen::Vector3d(v, v % 2, 0));
    // Both ends of the 0 to 255 range, a value between them, and 300 beyond it, which must be
    // neither clamped nor wrapped.
    const std::uint32_t labels[] = {0, 128, 255, 300};
    // Two faces that share an edge run through it in opposite directions, such as 1 to 2 in the
    // first and 2 to 1 in the second, so the mesh is consistently oriented.
    const Mesh::Face faces[] = {{0, 1, 2}, {2, 1, 3}, {5, 3, 4}, {4, 3, 1}};
    for (int f = 0; f < 4; ++f)
    {
        labelled->addFace(faces[f]);
        labelled->setFaceLabel(f, labels[f]);
    }
    // Taken before the move, which leaves `labelled` null. The mesh is changed in place, so the
    // pointer still serves after the run.
    Mesh* mesh = labelled.get();
    structure->meshes().set("labelled", std::move(labelled));
    auto plain = Testing::icosphere(5.0, 0);
    const Mesh* unlabelled = plain.get();
    structure->meshes().set("plain", std::move(plain));
    structure->meshes().set("empty", std::make_unique<Mesh>("empty"));
    collection.addAnatomicalStructure("L1", std::move(structure));

    // The signals are connected after the meshes were stored, so both counters start with the run.
    int storeSignals = 0;
    auto& store = collection.anatomicalStructure(0)->meshes();
    store.entryModified.connect([&storeSignals](const std::string&, auto, auto&) { ++storeSignals; });
    store.entryAdded.connect([&storeSignals](const std::string&, auto&) { ++storeSignals; });
    int meshSignals = 0;
    mesh->signalDataChanged.connect([&meshSignals] { ++meshSignals; });

    MoveFaceLabelsToHalfEdges algorithm(collection);
    algorithm.compute();
    EXPECT_EQ(algorithm.status(), Algorithm::Success);
    // The entry keeps its mesh object, so the store has nothing to announce; a listener that wants
    // the new colours must connect to the mesh.
    EXPECT_EQ(storeSignals, 0);
    EXPECT_EQ(meshSignals, 1) << "the mesh announces its change once";

    // The label divided by 255 goes into the first component, and the other three are fixed at 1,
    // 1, 0. The colours are compared without a tolerance.
    const Eigen::Vector4f expected[] = {{0.0f, 1, 1, 0},
                                        {float(128 / 255.0), 1, 1, 0},
                                        {1.0f, 1, 1, 0},
                                        {float(300 / 255.0), 1, 1, 0}};
    for (int f = 0; f < 4; ++f)
        for (const std::uint32_t v : faces[f])
            EXPECT_EQ(mesh->halfedgeColor(int(v), f), expected[f]) << "face " << f << " vertex " << v;
    // Checks the table itself: 300/255 is about 1.18, so the comparison above really covers a
    // component beyond 1.
    EXPECT_GT(expected[3][0], 1.0f);
    // A mesh without labels, or without faces, must not gain a colour array.
    EXPECT_FALSE(unlabelled->hasHalfedgeColors());
    EXPECT_FALSE(store["empty"].value()->hasHalfedgeColors());
}
