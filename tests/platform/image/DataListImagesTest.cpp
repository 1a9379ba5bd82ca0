/*
 * Runs one mixed data list through getImages and getImage for a table of kind and modality
 * filters. The expected vectors keep list order, and getImage has to return the front of the same
 * result, or null when that result is empty, so one table covers both functions.
 */
#include "platform/image/DataListImages.h"

#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

using namespace Revududu;

namespace
{
struct NotAnImage : Data
{
    DataKind kind() const override { return DataKind::Mesh; }
};
}    // namespace

TEST(DataListImagesTest, FiltersImageSetsByKindAndModalityInListOrder)
{
    SharedImageSet ct, xray, label;
    xray.setModality(Modality::XRay);
    label.setModality(Modality::Label);
    NotAnImage mesh;
    // The null entry has to be skipped, and the mesh entry left out even under Any, because it is
    // not an image set.
    const DataList data{&mesh, &xray, nullptr, &ct, &label};

    struct Case
    {
        DataKind kind;
        Modality modality;
        std::vector<SharedImageSet*> expected;
    };
    // ct keeps its default modality, so it passes Any but not CT.
    const Case cases[] = {
        {DataKind::Any, Modality::Any, {&xray, &ct, &label}},
        {DataKind::Image, Modality::Any, {&xray, &ct, &label}},
        {DataKind::Any, Modality::XRay, {&xray}},
        {DataKind::Image, Modality::Label, {&label}},
        {DataKind::Any, Modality::CT, {}},
        {DataKind::Mesh, Modality::Any, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << ", modality " << int(c.modality));
        EXPECT_EQ(getImages(data, c.kind, c.modality), c.expected);
        EXPECT_EQ(getImage(data, c.kind, c.modality), c.expected.empty() ? nullptr : c.expected.front());
    }
}
