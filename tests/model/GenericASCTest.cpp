#include "model/GenericASC.h"

#include "platform/data/DataComponent.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/data/DataComponentFactory.h"
#include "tests/model/CollectionTestSupport.h"
#include "tests/model/TestStructure.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Revududu;
using namespace Revududu::Testing;
using Strings = std::vector<std::string>;

namespace
{
// What the display registers under the display options' identifier, reduced to one value: the
// collection only asks the host's component factory for it.
class StandInDisplayOptions : public DataComponent<StandInDisplayOptions>
{
public:
    // Has to be the identifier it is registered under, as this is what the collection asks the
    // factory for.
    std::string id() const override { return GenericASC::displayOptionsId; }
    // Compares the parameter's value only, so a copy with its own parameter object can still be
    // equal.
    bool operator==(const StandInDisplayOptions& other) const { return alpha.value() == other.alpha.value(); }

    Parameter<double> alpha{"meshAlpha", 1.0, this};
};

struct GenericASCTest : ::testing::Test
{
    // Runs once, before the first fixture object exists. That order matters: the collection member
    // is built with the fixture and already carries its display options in the first test.
    static void SetUpTestSuite()
    {
        DataComponentFactory::get().registerComponent(GenericASC::displayOptionsId,
                                                      [] { return std::make_unique<StandInDisplayOptions>(); });
    }

    GenericASC collection;
    Strings log;
    // Declared last because it is constructed from the two members above. Members are destroyed in
    // reverse order, so it also goes before the collection and the list it refers to.
    CollectionSignalLog signalLog{collection, log};
};
}    // namespace

TEST_F(GenericASCTest, ANewCollectionIsNamedAndCarriesItsDisplayOptions)
{
    EXPECT_EQ(collection.name(), "Anatomical Structures");
    EXPECT_EQ(collection.identifier(), "GenericASC");
    EXPECT_EQ(collection.serializationID(), "revududu.GenericASC");
    EXPECT_EQ(collection.kind(), DataKind::Any);
    EXPECT_FALSE(collection.is2d());
    EXPECT_TRUE(GenericASC(true).is2d());
    ASSERT_EQ(collection.components().size(), 1u);
    EXPECT_NE(collection.components().get<StandInDisplayOptions>(), nullptr);
    // A fresh object of the same type, recognised by its serialization identifier.
    EXPECT_EQ(collection.construct()->serializationID(), "revududu.GenericASC");
}

TEST_F(GenericASCTest, IndexOutOfRangeThrows)
{
    // With one structure only index 0 is valid, which makes 1 the first index past the end.
    addGeneric(collection, "L1");
    const std::pair<int, std::string> cases[] = {{-1, "Index-1is out of range"}, {1, "Index1is out of range"},
                                                 {7, "Index7is out of range"}};
    for (const auto& [index, text] : cases)
    {
        SCOPED_TRACE(index);
        // Caught by hand because the message is compared as well; EXPECT_THROW checks only the
        // type.
        try
        {
            collection.anatomicalStructure(index);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_EQ(std::string(e.what()), text);
        }
        // Selects the const overload, which has to apply the same range check.
        EXPECT_THROW(std::as_const(collection).anatomicalStructure(index), std::out_of_range);
    }
}

TEST_F(GenericASCTest, AddingUnderAnIdentifierRenamesOnlyGenericStructures)
{
    auto generic = std::make_unique<GenericAnatomicalStructure>("L1");
    int renamed = 0;
    // Connected before the structure is handed over, so that the renaming inside the call is
    // counted.
    generic->signalParametersChanged.connect([&renamed] { ++renamed; });
    collection.addAnatomicalStructure("L2", std::move(generic));
    collection.addAnatomicalStructure("L2", std::make_unique<TestStructure>());
    collection.addAnatomicalStructure("L2", std::make_unique<GenericAnatomicalStructure>("L2"));
    // Identifiers need not be unique: two structures are called "L2". The one of another type
    // keeps "test" although "L2" was asked for.
    EXPECT_EQ(identifiers(collection), (Strings{"L2", "test", "L2"}));
    EXPECT_EQ(renamed, 1);
    EXPECT_NE(dynamic_cast<TestStructure*>(collection.anatomicalStructure(1)), nullptr) << "stored as it is";
    // The first entry says "L2", not "L1", so the renaming comes before the announcement.
    EXPECT_EQ(log, (Strings{"added L2", "added test", "added L2"}));
}

TEST_F(GenericASCTest, AddingAnotherTypeStoresAGenericStructureWithItsContents)
{
    auto other = std::make_unique<TestStructure>(true);
    other->setMatrixToWorld(translation(1, 2, 3), false);
    other->keypoints()["k"] = Eigen::Vector3d(4, 5, 6);
    other->meshes()["m"] = meshAt("m", Eigen::Vector3d(1, 1, 1));
    other->attributes().setParam("side", std::string("left"));
    // Remembers the address, so that the test can tell a moved mesh from an equal copy.
    const Mesh* mesh = other->meshes()["m"].value().get();
    bool destroyed = false;
    // The pointer is given away below, so this signal is how the test learns that the given object
    // was destroyed after its contents were taken over.
    other->aboutToBeDeleted.connect([&destroyed] { destroyed = true; });

    EXPECT_TRUE(collection.addAnatomicalStructure(std::move(other)));
    EXPECT_TRUE(destroyed) << "the given object is gone";
    auto* stored = dynamic_cast<GenericAnatomicalStructure*>(collection.anatomicalStructure(0));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->identifier(), "test");
    EXPECT_FALSE(stored->is2d());
    EXPECT_EQ(stored->matrixToWorld(), translation(1, 2, 3));
    EXPECT_EQ(stored->keypoints()["k"].value(), Eigen::Vector3d(4, 5, 6));
    // World position minus the structure's translation: (4, 5, 6) - (1, 2, 3) = (3, 3, 3). The
    // matrix must therefore arrive together with the keypoint.
    EXPECT_EQ(stored->keypoints()["k"].local(), Eigen::Vector3d(3, 3, 3));
    EXPECT_EQ(stored->meshes()["m"].value().get(), mesh) << "moved, not copied";
    std::string side;
    EXPECT_TRUE(stored->attributes().param("side", side));
    EXPECT_EQ(side, "left");
    EXPECT_EQ(log, (Strings{"added test"}));
}

TEST_F(GenericASCTest, ANullStructureIsRefusedAndChangesNothing)
{
    addGeneric(collection, "L1");
    // Drops the "added L1" entry, so that an empty log afterwards means the refused calls
    // announced nothing.
    log.clear();
    ScopedLogCapture capture;
    EXPECT_FALSE(collection.addAnatomicalStructure(nullptr));
    collection.addAnatomicalStructure("L2", nullptr);
    EXPECT_EQ(identifiers(collection), Strings{"L1"});
    EXPECT_TRUE(log.empty());
    const auto errors = capture.messages(Log::Error);
    // One error for each of the two ways of adding.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].category, "RivizedPlugin.GenericASC");
    EXPECT_EQ(errors[0].text, "Cannot add a null anatomical structure to the collection; nothing was added.");
}

TEST_F(GenericASCTest, TakingMovesLaterStructuresDown)
{
    AnatomicalStructure* first = addGeneric(collection, "L1");
    addGeneric(collection, "L2");
    addGeneric(collection, "L3");
    log.clear();
    std::unique_ptr<AnatomicalStructure> taken = collection.takeAnatomicalStructure(first);
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(identifiers(collection), (Strings{"L2", "L3"}));
    // The structure still exists, owned by the variable above, but the collection no longer holds
    // it. Taking it again gives null.
    EXPECT_EQ(collection.takeAnatomicalStructure(first), nullptr);
    EXPECT_EQ(log, Strings{"removed L1"}) << "a second take announces nothing";
}

TEST_F(GenericASCTest, SetMatrixMovesTheStructuresOrOnlyTheirLocalMatrices)
{
    AnatomicalStructure* structure = addGeneric(collection, "L1");
    // Moves the structure after it was added, without telling the collection. The keypoint set
    // next at (6, 0, 0) is therefore (1, 0, 0) in the structure's own axes.
    structure->setMatrixToWorld(translation(5, 0, 0), false);
    structure->keypoints()["k"] = Eigen::Vector3d(6, 0, 0);
    collection.addAnatomicalStructure("L2", structureWithPoint("L2", {0, 0, 1}));
    collection.keypoints()["own"] = Eigen::Vector3d(0, 1, 0);
    // The first structure moved after it was added: its place relative to the collection is
    // still the one it was added with.
    Strings signals;
    collection.matrixChanged.connect([&signals] { signals.push_back("matrixChanged"); });
    collection.signalTransformationChanged.connect([&signals](const Data*) { signals.push_back("transformation"); });

    // With true, each structure is placed at the collection matrix times its local matrix. The
    // first was added at the identity, so it lands at (0, 10, 0) and its shift of 5 is lost. Its
    // keypoint follows to (1, 10, 0).
    collection.setMatrix(translation(0, 10, 0), true);
    EXPECT_EQ(signals, (Strings{"matrixChanged", "transformation"}));
    EXPECT_EQ(collection.matrix(), translation(0, 10, 0));
    EXPECT_EQ(collection.matrixToWorld(), translation(0, 10, 0));
    EXPECT_EQ(structure->matrixToWorld(), translation(0, 10, 0));
    EXPECT_EQ(structure->keypoints()["k"].value(), Eigen::Vector3d(1, 10, 0));
    EXPECT_EQ(collection.anatomicalStructure(1)->keypoints()["k"].value(), Eigen::Vector3d(0, 10, 1));
    EXPECT_EQ(collection.keypoints()["own"].value(), Eigen::Vector3d(0, 11, 0));

    // With false, everything stays where it is in world and the local matrices are recomputed to
    // fit the new collection matrix.
    collection.setMatrix(translation(0, 0, 7), false);
    EXPECT_EQ(structure->matrixToWorld(), translation(0, 10, 0));
    EXPECT_EQ(structure->keypoints()["k"].value(), Eigen::Vector3d(1, 10, 0));
    EXPECT_EQ(collection.keypoints()["own"].value(), Eigen::Vector3d(0, 11, 0));
    // The inverse of the collection matrix times the structure's matrix: (0, 10, 0) - (0, 0, 7) =
    // (0, 10, -7).
    EXPECT_EQ(collection.synchronizedStructures()[0].localMatrix, translation(0, 10, -7));

    // Through the host's data interface the structures move with the collection.
    static_cast<Data&>(collection).setMatrixToWorld(translation(0, 0, 8));
    // The recomputed local matrix is applied here: (0, 0, 8) + (0, 10, -7) = (0, 10, 1).
    EXPECT_EQ(structure->matrixToWorld(), translation(0, 10, 1));
    // Two signals for each of the three matrix changes, including the one that left the structures
    // in place.
    EXPECT_EQ(signals.size(), 6u);
}

TEST_F(GenericASCTest, DescriptionNamesTheFocusedStructure)
{
    addGeneric(collection, "Revududu.Liver");
    const Data& element = collection;
    // Only index 0 exists, so -1 and 5 both count as no focus and give the plain text. The focused
    // name appears without its "Revududu." prefix.
    const std::pair<int, std::string> cases[] = {
        {-1, "AnatomicalStructureCollection"},
        {0, "AnatomicalStructureCollection with focus Liver"},
        {5, "AnatomicalStructureCollection"},
    };
    for (const auto& [focus, text] : cases)
    {
        SCOPED_TRACE(focus);
        collection.setFocus(focus);
        EXPECT_EQ(collection.describe(), text);
        EXPECT_EQ(element.describe(), text) << "one description for the structure and the data element";
    }
}

TEST_F(GenericASCTest, CloneIsADeep3dCopy)
{
    GenericASC flat(true);
    flat.setName("Spine");
    // Set before anything is added, so the positions given below are world positions and both
    // structures are added with the local translation (-1, 0, 0).
    flat.setMatrix(translation(1, 0, 0), true);
    flat.keypoints()["own"] = Eigen::Vector3d(2, 0, 0);
    flat.attributes().setParam("patient", std::string("P1"));
    flat.components().get<StandInDisplayOptions>()->alpha.setValue(0.25);
    flat.addAnatomicalStructure("L1", structureWithPoint("L1", {3, 0, 0}));
    flat.addAnatomicalStructure("L1", structureWithPoint("L1", {4, 0, 0}));
    // Gives the second structure a place different from the one it was added with; the clone has
    // to reproduce the present one.
    flat.anatomicalStructure(1)->setMatrixToWorld(translation(0, 5, 0), false);

    const std::unique_ptr<AnatomicalStructureCollection> copy = flat.cloneCollection();
    auto* clone = dynamic_cast<GenericASC*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(clone->is2d());
    EXPECT_EQ(clone->name(), "Anatomical Structures") << "the name is the copying algorithm's to give";
    EXPECT_EQ(clone->matrix(), translation(1, 0, 0));
    EXPECT_EQ(clone->matrixToWorld(), translation(1, 0, 0));
    EXPECT_EQ(clone->keypoints()["own"].value(), Eigen::Vector3d(2, 0, 0));
    std::string patient;
    EXPECT_TRUE(clone->attributes().param("patient", patient));
    EXPECT_EQ(identifiers(*clone), (Strings{"L1", "L1"}));
    for (int i = 0; i < 2; ++i)
    {
        // Different objects with equal contents, so changing the clone leaves the original alone.
        EXPECT_NE(clone->anatomicalStructure(i), flat.anatomicalStructure(i));
        EXPECT_EQ(clone->anatomicalStructure(i)->keypoints()["k"].value(), flat.anatomicalStructure(i)->keypoints()["k"].value());
        EXPECT_EQ(clone->anatomicalStructure(i)->matrixToWorld(), flat.anatomicalStructure(i)->matrixToWorld());
    }
    // The clone's structures follow it as the originals follow the original.
    clone->setMatrix(translation(1, 0, 2), true);
    // The clone holds the places its structures had when it was made, relative to its matrix: (-1,
    // 0, 0) and (-1, 5, 0). Adding (1, 0, 2) gives (0, 0, 2) and (0, 5, 2).
    EXPECT_EQ(clone->anatomicalStructure(0)->matrixToWorld(), translation(0, 0, 2));
    EXPECT_EQ(clone->anatomicalStructure(1)->matrixToWorld(), translation(0, 5, 2));
    ASSERT_EQ(clone->components().size(), 1u);
    EXPECT_EQ(clone->components().get<StandInDisplayOptions>()->alpha.value(), 0.25);
    EXPECT_NE(clone->components().get<StandInDisplayOptions>(), flat.components().get<StandInDisplayOptions>());
}

TEST_F(GenericASCTest, BoundsIncludeTheImageSetItWasBuiltFrom)
{
    const auto images = imageSet("ct", translation(10, 0, 0));
    GenericASC fromImages(*images);
    EXPECT_EQ(fromImages.bounds(), images->bounds());
    fromImages.addAnatomicalStructure("L1", structureWithPoint("L1", {0, 0, 0}));
    // The point at the origin extends the box to x = 0, while the upper x limit of 11 still comes
    // from the images.
    EXPECT_EQ(fromImages.bounds().min(), Eigen::Vector3d(0, -1, -1));
    EXPECT_EQ(fromImages.bounds().max(), Eigen::Vector3d(11, 1, 1));
}

TEST_F(GenericASCTest, AnnouncesItsDeletionOnceWhileItsStructuresAndStoresAreStillThere)
{
    // Held by pointer, so that the test decides when destruction happens and can look at the
    // result afterwards.
    auto doomed = std::make_unique<GenericASC>();
    doomed->addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
    doomed->keypoints()["tip"] = Eigen::Vector3d(1, 2, 3);
    Strings seen;
    doomed->signalDeleted.connect([&seen](const Data* gone) {
        // The cast succeeds only while the GenericASC part is still alive. Once a base class
        // destructor runs, the object no longer counts as a GenericASC and the cast gives null, so
        // the signal has to be sent before that.
        const auto* whole = dynamic_cast<const GenericASC*>(gone);
        if (!whole)
        {
            seen.push_back("no longer a collection");
            return;
        }
        seen.push_back(whole->anatomicalStructure(0)->identifier());
        seen.push_back(whole->keypoints().has("tip") ? "tip" : "no tip");
    });
    doomed.reset();
    // Exactly one pair of entries: a second announcement during destruction would append more.
    EXPECT_EQ(seen, (Strings{"L1", "tip"}));
}
