/*
 * Checks how shape model components are written into a structure's deformations and how their
 * presence is recognised by key. A helper builds a collection with a single deformation in a
 * chosen store for the recognition cases; the other tests write matrices with one column per
 * component and read back entries, attributes or captured log lines. Together they pin down the
 * key scheme, what a second write replaces and the variance shares in the log.
 */
#include "shapemodel/ShapeModelComponents.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"

#include "platform/core/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Revududu;

namespace
{
enum class Holder
{
    Collection,
    FirstStructure,
    SecondStructure,
};

/// A collection of two structures with one deformation under `key` in the holder's store.
std::unique_ptr<GenericASC> collectionWithDeformation(const std::string& key, Holder holder)
{
    auto collection = std::make_unique<GenericASC>();
    for (const char* identifier : {"L1", "L2"})
        collection->addAnatomicalStructure(identifier, std::make_unique<GenericAnatomicalStructure>(identifier));
    // The collection has a deformation store of its own beside those of its two structures, so the
    // key can be placed in one of three stores. Index 0 is L1 and index 1 is L2, the order in
    // which they were added.
    AnatomicalStructure& store = holder == Holder::Collection       ? *collection
                                 : holder == Holder::FirstStructure ? *collection->anatomicalStructure(0)
                                                                    : *collection->anatomicalStructure(1);
    store.deformations()[key] = AnatomicalStructureDeformation(ScaledIso3());
    return collection;
}
}    // namespace

TEST(ShapeModelComponentsTest, AKeyBeginningWithPcaUnderscoreAnywhereMakesAModel)
{
    struct Case
    {
        std::string key;
        Holder holder;
        bool isModel;
    };
    // The match is case-sensitive and needs the full prefix at the start of the key: "pca_" with
    // nothing after it counts, while "pca" and "xpca_0" do not.
    const Case cases[] = {
        {"pca_0", Holder::FirstStructure, true},   {"pca_12", Holder::SecondStructure, true},
        {"pca_0", Holder::Collection, true},       {"pca_", Holder::FirstStructure, true},
        {"PCA_0", Holder::FirstStructure, false},  {"pca0", Holder::FirstStructure, false},
        {"xpca_0", Holder::SecondStructure, false}, {"pca", Holder::Collection, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key + " in holder " + std::to_string(int(c.holder)));
        EXPECT_EQ(hasShapeModelComponents(*collectionWithDeformation(c.key, c.holder)), c.isModel);
    }
    EXPECT_FALSE(hasShapeModelComponents(GenericASC()));
}

// Eleven components of two vertices: the keys, the entries' values and attributes, the log.
TEST(ShapeModelComponentsTest, EachComponentBecomesAnEntryOfOnePointwiseDeformation)
{
    GenericAnatomicalStructure structure("L1");
    const Eigen::MatrixXd components = Eigen::MatrixXd::Random(6, 11);
    // Twelve values for eleven columns: the surplus one must yield neither an entry nor a log
    // line. The values fall by about 1.106 a step, so the second reads 11.3939 in the log while
    // its attribute must keep the full double.
    Eigen::VectorXd singularValues = Eigen::VectorXd::LinSpaced(12, 12.5, 1.0 / 3.0);
    ScopedLogCapture log;
    writeShapeModelComponents(structure, "mesh", components, singularValues);

    std::vector<std::string> keys;
    for (const auto& [key, entry] : structure.deformations())
        keys.push_back(key);
    // The keys come back in string order, which puts "pca_10" between "pca_1" and "pca_2", so a
    // position in this list is not the component's number.
    EXPECT_EQ(keys, (std::vector<std::string>{"pca_0", "pca_1", "pca_10", "pca_2", "pca_3", "pca_4", "pca_5",
                                              "pca_6", "pca_7", "pca_8", "pca_9"}));
    std::vector<std::string> lines;
    // The same write also logs lines beginning with "Component ", which must not enter the count
    // of eleven.
    for (const Log::Message& m : log.messages(Log::Info))
        if (m.text.starts_with("Singular value "))
            lines.push_back(m.text);
    ASSERT_EQ(lines.size(), 11u);
    for (int i = 0; i < 11; ++i)
    {
        SCOPED_TRACE(i);
        const auto& entry = structure.deformations()["pca_" + std::to_string(i)];
        const AnatomicalStructureDeformation& component = entry.value();
        EXPECT_EQ(component.globalPart.toMatrix(), Eigen::Matrix4d::Identity());
        EXPECT_TRUE(component.keypointDisplacements.empty());
        EXPECT_FALSE(component.denseDeformation);
        EXPECT_TRUE(component.pointCloudDeformations.empty());
        ASSERT_EQ(component.meshDeformations.size(), 1u);
        const AnatomicalStructurePointwiseDeformation& pointwise = component.meshDeformations.at("mesh");
        EXPECT_EQ(pointwise.linearPart.toMatrix(), Eigen::Matrix4d::Identity());
        ASSERT_TRUE(pointwise.displacements);
        ASSERT_EQ(pointwise.displacements->size(), 2u);
        // Each column stacks x, y, z per vertex, so rows 3 to 5 are the displacement of the second
        // vertex.
        EXPECT_EQ((*pointwise.displacements)[1], Eigen::Vector3d(components.col(i).segment<3>(3)));
        double sigma = 0;
        ASSERT_TRUE(entry.attributes().param("singular_value", sigma));
        EXPECT_EQ(sigma, singularValues(i));
        std::ostringstream line;
        line << "Singular value " << i << " is " << sigma;
        EXPECT_EQ(lines[std::size_t(i)], line.str());
    }
    // The temporary pointer returned by the lambda lives until the end of the full expression, so
    // the collection still exists while it is checked.
    EXPECT_TRUE(hasShapeModelComponents(*[&] {
        auto collection = std::make_unique<GenericASC>();
        collection->addAnatomicalStructure("L1", std::make_unique<GenericAnatomicalStructure>("L1"));
        writeShapeModelComponents(*collection->anatomicalStructure(0), "mesh", components.leftCols(1), singularValues);
        return collection;
    }()));
}

TEST(ShapeModelComponentsTest, TheMeshWrittenLastKeepsTheComponents)
{
    GenericAnatomicalStructure structure("L1");
    const Eigen::VectorXd singularValues = Eigen::Vector2d(3, 1);
    writeShapeModelComponents(structure, "b", Eigen::MatrixXd::Ones(3, 2), singularValues);
    // A single column writes only "pca_0", so "pca_1" from the first write stays, still under mesh
    // "b".
    writeShapeModelComponents(structure, "c", Eigen::MatrixXd::Zero(6, 1), Eigen::Vector2d(0.5, 0));
    const AnatomicalStructureDeformation& first = structure.deformations()["pca_0"].value();
    // One mesh shows that the entry was replaced as a whole; a merge would hold both "b" and "c".
    ASSERT_EQ(first.meshDeformations.size(), 1u);
    EXPECT_EQ(first.meshDeformations.begin()->first, "c");
    double sigma = 0;
    structure.deformations()["pca_0"].attributes().param("singular_value", sigma);
    EXPECT_EQ(sigma, 0.5);
    EXPECT_EQ(structure.deformations()["pca_1"].value().meshDeformations.begin()->first, "b");
}

// Singular values 3, 2 and 1 explain 9, 4 and 1 parts of 14 of the samples' variance.
TEST(ShapeModelComponentsTest, EachComponentsLineGivesItsShareAndTheSharesUpToItOfTheVariance)
{
    GenericAnatomicalStructure structure("L1");
    ScopedLogCapture log;
    // The three columns are identical, so the differing shares must come from the squared singular
    // values: 9 / 14 gives 64.29%, and (9 + 4) / 14 gives 92.86% cumulative.
    writeShapeModelComponents(structure, "body", Eigen::MatrixXd::Ones(3, 3), Eigen::Vector3d(3, 2, 1));
    std::vector<std::string> lines;
    for (const Log::Message& m : log.messages(Log::Info))
        if (m.text.starts_with("Component "))
            lines.push_back(m.text);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Component 0 of L1 body: singular value 3, 64.29% of the variance, 64.29% cumulative",
                         "Component 1 of L1 body: singular value 2, 28.57% of the variance, 92.86% cumulative",
                         "Component 2 of L1 body: singular value 1, 7.14% of the variance, 100.00% cumulative"}));
}
