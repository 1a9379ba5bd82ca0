/*
 * Checks how a display host picks a handler for a piece of data and how views pass show, hide and
 * deletion on to it. Recording handlers are registered with the factory once for the suite, and
 * the host in each fixture gets its own instances. Their calls go to a shared journal, so a test
 * compares the exact sequence of calls. The journal is cleared wherever earlier entries would get
 * in the way.
 */
#include "platform/display/DisplayHost.h"
#include "platform/algo/DataDisplayHandler.h"
#include "platform/algo/DataDisplayHandlerFactory.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "platform/display/GlPoint.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/GlVolumeView.h"
#include "platform/display/View.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Revududu
{
namespace
{
using Strings = std::vector<std::string>;

// One list shared by all handlers. It has to live outside them, because they still write to it
// from their destructors.
Strings& journal()
{
    static Strings entries;
    return entries;
}

/// Handles the elements its test accepts, fits views of one kind (0: every kind), and keeps one
/// marker object in every view it shows something in; every call is written to the journal.
class RecordingHandler : public DataDisplayHandler
{
public:
    RecordingHandler(std::string name, std::function<bool(const Data*)> handles, int viewKind)
        : m_name(std::move(name))
        , m_handles(std::move(handles))
        , m_viewKind(viewKind)
    {
    }
    ~RecordingHandler() override { journal().push_back(m_name + " destroyed"); }

    // The null check comes first, so the test functions passed in never see a null pointer.
    bool handlesType(const Data* data) const override { return data && m_handles(data); }
    bool canBeShownInView(const Data* data, const GUI::View& view) const override
    {
        // Written before the answer is known, so a refused view leaves a "fits?" entry with no
        // "show" after it.
        journal().push_back(m_name + " fits? " + data->name());
        return m_viewKind == 0 || view.glView().kind() == m_viewKind;
    }
    void show(Data* data, GUI::View& view) override
    {
        journal().push_back(m_name + " show " + data->name());
        // The view gets the address of a member, so the marker must be out of the view before this
        // handler is destroyed; hide and onViewDeleted see to that.
        view.glView().addObject(&m_marker);
    }
    void hide(Data* data, GUI::View& view) override
    {
        journal().push_back(m_name + " hide " + data->name());
        view.glView().removeObject(&m_marker);
    }
    void onViewDeleted(GUI::View& view) override
    {
        journal().push_back(m_name + " forgets a view of kind " + std::to_string(view.glView().kind()));
        view.glView().removeObject(&m_marker);
    }
    QWidget* createDisplayOptionsWidget(Data*, GUI::DisplayBase&, GUI::View&) const override { return nullptr; }

private:
    std::string m_name;
    std::function<bool(const Data*)> m_handles;
    int m_viewKind;
    GlPoint m_marker;
};

struct DisplayHostTest : testing::Test
{
    // Runs once before the first test of the suite, so the identifiers are registered before any
    // fixture creates its host.
    static void SetUpTestSuite()
    {
        DataDisplayHandlerFactory::registerHandler("Testing.Meshes", [] {
            return std::make_unique<RecordingHandler>(
                "meshes", [](const Data* d) { return dynamic_cast<const Mesh*>(d) != nullptr; }, 2);
        });
        DataDisplayHandlerFactory::registerHandler("Testing.NoHandler", [] { return nullptr; });
        // Accepts meshes as well, but is registered after the mesh handler, which therefore comes
        // first for them. The view kind 0 lets it fit every view.
        DataDisplayHandlerFactory::registerHandler("Testing.Geometry", [] {
            return std::make_unique<RecordingHandler>(
                "geometry",
                [](const Data* d) { return dynamic_cast<const Mesh*>(d) || dynamic_cast<const PointCloud*>(d); },
                0);
        });
    }

    // The members, host included, are built before this body runs, so clearing here also removes
    // what the previous fixture's handlers wrote when they were destroyed.
    DisplayHostTest() { journal().clear(); }

    Strings ids() const
    {
        Strings result;
        // Keeps to this suite's own identifiers, so that handlers registered elsewhere in the
        // program do not disturb the comparison.
        for (const GUI::DisplayHost::Handler& entry : host.handlers())
            if (entry.id.starts_with("Testing."))
                result.push_back(entry.id);
        return result;
    }

    Mesh mesh{"liver"};
    PointCloud cloud{{}, 0, 0, "scan"};
    Graph graph{"vessels"};
    GUI::DisplayHost host;
};
}    // namespace

TEST_F(DisplayHostTest, MakesOneHandlerPerRegisteredIdentifierInRegistrationOrder)
{
    EXPECT_EQ(ids(), (Strings{"Testing.Meshes", "Testing.Geometry"})) << "a creator that makes none is left out";
    EXPECT_EQ(host.handlerFor(&mesh), host.handlers()[0].handler.get()) << "the first that handles it";
    EXPECT_EQ(host.handlerFor(nullptr), nullptr);
    EXPECT_EQ(host.handlerFor(&graph), nullptr);
}

TEST_F(DisplayHostTest, ShowingAsksTheFirstHandlerOfTheTypeWhetherTheViewFitsThenShows)
{
    GUI::View slice(host, std::make_unique<GlSliceView>());
    GUI::View volume(host, std::make_unique<GlVolumeView>());
    EXPECT_TRUE(slice.showData(&mesh));
    EXPECT_FALSE(volume.showData(&mesh)) << "the mesh handler takes slice views only";
    EXPECT_TRUE(volume.showData(&cloud));
    EXPECT_FALSE(volume.showData(&graph)) << "nobody handles graphs";
    EXPECT_FALSE(volume.showData(nullptr));
    // The second "meshes fits? liver" is the refusal by the volume view. The geometry handler is
    // not asked next, though it would accept, as only the first handler of the type counts. The
    // graph and the null pointer reach no handler and leave no entry.
    EXPECT_EQ(journal(), (Strings{"meshes fits? liver", "meshes show liver", "meshes fits? liver",
                                  "geometry fits? scan", "geometry show scan"}));
    EXPECT_EQ(slice.glView().objects().size(), 1u);
    EXPECT_EQ(volume.glView().objects().size(), 1u);

    journal().clear();
    EXPECT_TRUE(slice.hideData(&mesh));
    EXPECT_FALSE(slice.hideData(&graph));
    EXPECT_EQ(journal(), (Strings{"meshes hide liver"}));
    EXPECT_TRUE(slice.glView().objects().empty());
}

TEST_F(DisplayHostTest, ADeletedViewIsForgottenByEveryHandlerWhileItsGlViewIsStillThere)
{
    auto view = std::make_unique<GUI::View>(host, std::make_unique<GlSliceView>());
    view->showData(&mesh);
    journal().clear();
    view.reset();
    // The geometry handler is told too, although it showed nothing there. Both entries contain the
    // kind read through the view, so its GL view must still exist at that moment.
    EXPECT_EQ(journal(), (Strings{"meshes forgets a view of kind 2", "geometry forgets a view of kind 2"}));
}

TEST_F(DisplayHostTest, AViewThatOutlivesItsHostShowsNothingAndTellsNoOne)
{
    auto shortLived = std::make_unique<GUI::DisplayHost>();
    GUI::View view(*shortLived, std::make_unique<GlSliceView>());
    EXPECT_TRUE(view.showData(&mesh));
    EXPECT_TRUE(view.hideData(&mesh));
    // The host goes first here, against the usual order, and its handlers write "destroyed" as
    // they go. Hence the journal is cleared only afterwards.
    shortLived.reset();
    journal().clear();
    // With the host gone the view must refuse the same mesh it accepted before, without reaching
    // for the destroyed handlers.
    EXPECT_FALSE(view.showData(&mesh));
    EXPECT_FALSE(view.hideData(&mesh));
    EXPECT_TRUE(journal().empty());
}
}    // namespace Revududu
