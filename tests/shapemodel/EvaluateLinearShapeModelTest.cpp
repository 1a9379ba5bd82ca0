#include "shapemodel/EvaluateLinearShapeModel.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(EvaluateLinearShapeModelTest, TheFirstCollectionIsTheModelAndTheSecondTheTarget)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        GenericASC* target;
    };
    const Case cases[] = {
        {"the model alone", {d.model.get()}, nullptr},
        {"the model and a target", {d.model.get(), d.first.get()}, d.first.get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Algorithm* out = nullptr;
        ASSERT_TRUE(EvaluateLinearShapeModel::createCompatible(c.data, &out));
        const std::unique_ptr<EvaluateLinearShapeModel> evaluation(dynamic_cast<EvaluateLinearShapeModel*>(out));
        ASSERT_NE(evaluation, nullptr);
        EXPECT_EQ(&evaluation->model(), d.model.get());
        EXPECT_EQ(evaluation->target(), c.target);
    }
}
