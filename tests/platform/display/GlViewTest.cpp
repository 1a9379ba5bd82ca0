/*
 * Checks how views hold and draw objects, and how a slice view hands layers to its slice. A view
 * keeps plain pointers in the order they were added, each at most once, and draws them in that
 * order. The caller owns the objects and has to keep them alive while a view holds them.
 */
#include "platform/display/DisplayOptions2d.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlView.h"
#include "platform/display/GlVolumeView.h"
#include "platform/image/SharedImageSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Revududu
{
namespace
{
/// Logs the kind of every view it is drawn in, under its name.
class LoggingObject : public GlPoint
{
public:
    // Keeps a reference to the log, which must therefore outlive the object.
    LoggingObject(std::string name, std::vector<std::string>& log)
        : m_log(log)
    {
        setName(std::move(name));
    }
    // Replaces the drawing of the point, so an entry such as "first@2" is the only trace of a
    // call.
    void draw(const GlView& view) override { m_log.push_back(name() + "@" + std::to_string(view.kind())); }

private:
    std::vector<std::string>& m_log;
};
}    // namespace

TEST(GlViewTest, KeepsObjectsInTheOrderAddedAndIgnoresRepeatsAndStrangers)
{
    GlPoint a;
    GlPoint b;
    GlPoint c;
    GlView view;
    view.addObject(&a);
    view.addObject(&b);
    // Neither the repeat nor the null below may change the list or fail.
    view.addObject(&a);
    view.addObject(nullptr);
    EXPECT_EQ(view.objects(), (std::vector<GlObject*>{&a, &b})) << "an object already held keeps its place";

    view.removeObject(&c);
    view.removeObject(nullptr);
    EXPECT_EQ(view.objects(), (std::vector<GlObject*>{&a, &b})) << "removing what is not held is accepted";

    view.addObject(&c);
    view.removeObject(&a);
    // The second removal finds nothing, which is accepted just as for an object never added.
    view.removeObject(&a);
    EXPECT_EQ(view.objects(), (std::vector<GlObject*>{&b, &c}));
    EXPECT_FALSE(view.contains(&a));
    view.addObject(&a);
    EXPECT_EQ(view.objects(), (std::vector<GlObject*>{&b, &c, &a})) << "added again, at the end";
}

TEST(GlViewTest, DrawsEveryObjectInOrderAndTellsItsKind)
{
    std::vector<std::string> log;
    LoggingObject first("first", log);
    LoggingObject second("second", log);
    GlView plain;
    GlSliceView slice;
    GlVolumeView volume;
    for (GlView* view : std::vector<GlView*>{&plain, &slice, &volume})
    {
        // Added in the reverse of their declaration, so the log shows that the order of adding
        // decides. Both objects are held by all three views at once.
        view->addObject(&second);
        view->addObject(&first);
        view->draw();
    }
    // Two entries per view, with kind 0 for the plain view, 2 for the slice and 3 for the volume.
    EXPECT_EQ(log, (std::vector<std::string>{"second@0", "first@0", "second@2", "first@2", "second@3", "first@3"}));
}

TEST(GlViewTest, ASliceIsGivenItsLayersAsAWholeAndCountsIt)
{
    SharedImageSet ct;
    SharedImageSet labels;
    DisplayOptions2d ctOptions(&ct);
    GlSliceView view;
    // A reference to the slice inside the view, so changes made through it show when the view is
    // asked again.
    GlSlice& slice = view.slice();
    EXPECT_TRUE(slice.data().empty());
    EXPECT_EQ(slice.setDataCount(), 0);
    EXPECT_TRUE(slice.isVolumetricSlice()) << "slices cut volumes unless told otherwise";

    // A layer pairs an image set with its options, and the options may be null.
    slice.setData({{&ct, &ctOptions}, {&labels, nullptr}});
    // Hands the slice its own layers: the content must survive this and the count must still rise.
    slice.setData(slice.data());
    ASSERT_EQ(slice.data().size(), 2u);
    EXPECT_EQ(slice.data()[0], GlSlice::Layer(&ct, &ctOptions));
    EXPECT_EQ(slice.data()[1].first, &labels);
    EXPECT_EQ(slice.setDataCount(), 2) << "every hand-over counts, changed or not";

    slice.setVolumetricSlice(false);
    EXPECT_FALSE(view.slice().isVolumetricSlice());
}
}    // namespace Revududu
