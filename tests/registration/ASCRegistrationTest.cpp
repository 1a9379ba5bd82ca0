#include "registration/ASCRegistration.h"

#include "tests/plugin/PluginTestData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
std::unique_ptr<ASCRegistration> created(const DataList& data)
{
    Algorithm* out = nullptr;
    EXPECT_TRUE(ASCRegistration::createCompatible(data, &out));
    return std::unique_ptr<ASCRegistration>(dynamic_cast<ASCRegistration*>(out));
}
}    // namespace

TEST(ASCRegistrationTest, FixedAndMovingAreTheFirstTwoCollectionsAndImageSetsInListOrder)
{
    PluginTestData d;
    struct Case
    {
        const char* what;
        DataList data;
        GenericASC* fixed;
        GenericASC* moving;
        DataList fixedImage;
        DataList movingImage;
    };
    const Case cases[] = {
        {"two collections", {d.first.get(), d.second.get()}, d.first.get(), d.second.get(), {}, {}},
        {"reversed, with one image", {d.second.get(), d.ct.get(), d.first.get()}, d.second.get(), d.first.get(),
         {d.ct.get()}, {}},
        {"interleaved, with two images and a third collection",
         {d.xray.get(), d.model.get(), d.ct.get(), d.first.get(), d.second.get()}, d.model.get(), d.first.get(),
         {d.xray.get()}, {d.ct.get()}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<ASCRegistration> registration = created(c.data);
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(&registration->fixedASC(), c.fixed);
        EXPECT_EQ(&registration->movingASC(), c.moving);
        EXPECT_EQ(registration->fixedData().elements(), c.fixedImage.elements());
        EXPECT_EQ(registration->movingData().elements(), c.movingImage.elements());
    }
}

TEST(ASCRegistrationTest, UnsuitableDataLeaveTheOutputUntouched)
{
    PluginTestData d;
    ASCRegistration existing(*d.first, *d.second, nullptr, nullptr);
    Algorithm* out = &existing;
    EXPECT_FALSE(ASCRegistration::createCompatible({d.first.get(), d.second.get(), &d.other}, &out));
    EXPECT_FALSE(ASCRegistration::createCompatible({d.first.get(), &d.set}, &out));
    EXPECT_EQ(out, &existing);
}
