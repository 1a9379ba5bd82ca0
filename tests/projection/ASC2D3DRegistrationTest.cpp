#include "projection/ASC2D3DRegistration.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

TEST(ASC2D3DRegistrationTest, TheSecondCollectionIsTheShapeModelOnlyWhenItHasComponents)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        GenericASC* input;
        GenericASC* shapeModel;
    };
    const Case cases[] = {
        {"a collection", {d.xray.get(), d.first.get()}, d.first.get(), nullptr},
        {"a collection and a shape model", {d.first.get(), d.ct.get(), d.xray.get(), d.model.get()}, d.first.get(),
         d.model.get()},
        {"a collection and a plain collection", {d.xray.get(), d.first.get(), d.second.get()}, d.first.get(), nullptr},
        {"a shape model first", {d.model.get(), d.xray.get(), d.first.get()}, d.model.get(), nullptr},
        {"a third collection is ignored", {d.xray.get(), d.first.get(), d.second.get(), d.model.get()}, d.first.get(),
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Algorithm* out = nullptr;
        ASSERT_TRUE(ASC2D3DRegistration::createCompatible(c.data, &out));
        const std::unique_ptr<ASC2D3DRegistration> registration(dynamic_cast<ASC2D3DRegistration*>(out));
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(&registration->images(), d.xray.get());
        EXPECT_EQ(&registration->inputCollection(), c.input);
        EXPECT_EQ(registration->shapeModel(), c.shapeModel);
    }
}

TEST(ASC2D3DRegistrationTest, WithoutAnXRayImageOrACollectionNothingIsMade)
{
    PluginTestData d;
    Algorithm* out = nullptr;
    EXPECT_FALSE(ASC2D3DRegistration::createCompatible({d.ct.get(), d.first.get()}, &out));
    EXPECT_FALSE(ASC2D3DRegistration::createCompatible({d.xray.get(), &d.set}, &out));
    EXPECT_EQ(out, nullptr);
}
