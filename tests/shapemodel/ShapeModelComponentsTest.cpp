#include "shapemodel/ShapeModelComponents.h"

#include "model/GenericASC.h"
#include "model/GenericAnatomicalStructure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
