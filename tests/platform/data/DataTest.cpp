/*
 * Checks what data elements share: the transformation matrix, copying, and the announcement of
 * deletion. A setter changes the stored matrix, whose meaning depends on matrixConvention, and
 * signals the move; the to-world and from-world getters are inverses of each other whichever form
 * is stored. A copy gets its own components and none of the listeners. Deletion is signalled from
 * the destructor of the concrete element while its members are alive, with the base class as
 * fallback.
 */
#include "platform/data/DataComponent.h"
#include "platform/core/Parameter.h"
#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"
#include "tests/platform/data/FakeData.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Revududu;

namespace
{
struct MatrixSetter
{
    const char* name;
    std::function<void(Data&, const Eigen::Matrix4d&)> set;
};

struct Opacity : DataComponent<Opacity>
{
    std::string id() const override { return "Opacity"; }
    bool operator==(const Opacity& other) const { return alpha.value() == other.alpha.value(); }
    Parameter<double> alpha{"alpha", 1.0, this};
};

/// Stores the matrix to world, as the plug-in's elements do.
struct ElementToWorld : Data
{
    using Data::Data;
    DataKind kind() const override { return DataKind::Any; }
    int matrixConvention() const override { return 1; }
};

Eigen::Matrix4d pose()
{
    // Factors apply from right to left: a point is turned about z by 0.5 radians first and then
    // moved by (1, 2, 3). The pose differs from its inverse, so swapping the two directions would
    // fail the checks.
    Eigen::Affine3d pose = Eigen::Translation3d(1, 2, 3) * Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ());
    return pose.matrix();
}
}    // namespace

TEST(DataTest, EveryMatrixSetterAnnouncesTheChangeOnce)
{
    const MatrixSetter setters[] = {
        {"setMatrix", [](Data& d, const Eigen::Matrix4d& m) { d.setMatrix(m); }},
        {"setMatrixToWorld", [](Data& d, const Eigen::Matrix4d& m) { d.setMatrixToWorld(m); }},
        {"setMatrixFromWorld", [](Data& d, const Eigen::Matrix4d& m) { d.setMatrixFromWorld(m); }},
    };
    std::unique_ptr<Data> elements[] = {std::make_unique<Mesh>(), std::make_unique<PointCloud>(),
                                        std::make_unique<Graph>()};
    for (auto& element : elements)
    {
        for (const MatrixSetter& setter : setters)
        {
            SCOPED_TRACE(testing::Message() << element->describe() << int(element->kind()) << " " << setter.name);
            std::vector<const Data*> announced;
            auto connection = element->signalTransformationChanged.connect(
                [&](const Data* moved) { announced.push_back(moved); });
            setter.set(*element, pose());
            EXPECT_EQ(announced, std::vector<const Data*>{element.get()});
            // The listener writes to announced, which ends with this pass; left connected, it
            // would be called on a dead vector by the next setter.
            connection->disconnect();
        }
        element->setMatrixToWorld(pose());
        EXPECT_TRUE(element->matrixToWorld().isApprox(pose()));
        EXPECT_TRUE((element->matrixFromWorld() * pose()).isIdentity(1e-12));
    }
}

TEST(DataTest, MatrixConventionDecidesWhatTheStoredMatrixMeans)
{
    ElementToWorld plugins;
    plugins.setMatrixToWorld(pose());
    // Convention 1 stores the matrix as given, so exact equality holds; convention 0 below stores
    // its inverse, so the product with the pose is the identity.
    EXPECT_EQ(plugins.matrix(), pose());
    EXPECT_TRUE((plugins.matrixFromWorld() * pose()).isIdentity(1e-12));

    Testing::FakeImage host;
    host.setMatrixToWorld(pose());
    EXPECT_TRUE((host.matrix() * pose()).isIdentity(1e-12)) << "convention 0 stores the matrix from world";
    EXPECT_TRUE(host.matrixToWorld().isApprox(pose()));
}

TEST(DataTest, CopyTakesNameMatrixAndClonedComponentsButNoConnections)
{
    ElementToWorld original("liver");
    original.setMatrix(pose());
    original.components().getOrCreate<Opacity>().alpha.setValue(0.25);
    // Connected before the copy is made, so a connection carried over to the copy would count its
    // move below.
    int originalMoves = 0;
    original.signalTransformationChanged.connect([&](const Data*) { ++originalMoves; });

    ElementToWorld copy(original);
    EXPECT_EQ(copy.name(), "liver");
    EXPECT_EQ(copy.matrix(), pose());
    Opacity* copied = copy.components().get<Opacity>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, original.components().get<Opacity>());
    EXPECT_EQ(copied->alpha.value(), 0.25);

    copied->alpha.setValue(0.5);
    EXPECT_EQ(original.components().get<Opacity>()->alpha.value(), 0.25) << "the copy's components are its own";
    copy.setMatrix(Eigen::Matrix4d::Identity());
    EXPECT_EQ(originalMoves, 0);
    EXPECT_EQ(original.matrix(), pose());
}

namespace
{
/// A concrete element that announces its deletion first, as every concrete element must, and
/// checks what a listener sees then.
struct AnnouncingElement : Data
{
    // The log is held by reference and must outlive the element, because the destructor still
    // writes to it.
    explicit AnnouncingElement(std::vector<int>& log)
        : log(log)
    {
    }
    ~AnnouncingElement() override
    {
        // Here the object is still an AnnouncingElement with its payload; once ~Data runs, the
        // payload is destroyed and a dynamic_cast to this type gives null.
        announceDeletion();
        log.push_back(-1);
    }
    DataKind kind() const override { return DataKind::Any; }
    std::vector<int> payload{1, 2, 3};
    std::vector<int>& log;
};

/// An element whose destructor does not announce: ~Data does.
struct SilentElement : Data
{
    DataKind kind() const override { return DataKind::Any; }
};
}    // namespace

TEST(DataTest, DeletionIsAnnouncedOnceWhileTheWholeElementIsStillThere)
{
    std::vector<int> log;
    auto element = std::make_unique<AnnouncingElement>(log);
    element->signalDeleted.connect([&log](const Data* gone) {
        // The element's own parts are still there and it is still seen as what it is.
        const auto* whole = dynamic_cast<const AnnouncingElement*>(gone);
        log.push_back(whole ? int(whole->payload.size()) : 0);
    });
    element.reset();
    // 3 is the payload size the listener saw and -1 the mark written after the announcement. A
    // second announcement from ~Data would add a 0, since the cast fails there.
    EXPECT_EQ(log, (std::vector<int>{3, -1})) << "announced once, before the element's own destructor went on";

    int announcements = 0;
    auto silent = std::make_unique<SilentElement>();
    silent->signalDeleted.connect([&announcements](const Data*) { ++announcements; });
    silent.reset();
    EXPECT_EQ(announcements, 1) << "the base announces for elements that do not";
}

TEST(DataTest, TheHostsElementsAreWholeWhenTheirDeletionIsAnnounced)
{
    auto mesh = std::make_unique<Mesh>("m");
    mesh->addVertex(Eigen::Vector3d(1, 2, 3));
    // Starts at -1 to tell a listener that was not called, or saw no Mesh, from one that saw an
    // empty mesh.
    int verticesSeen = -1;
    mesh->signalDeleted.connect([&verticesSeen](const Data* gone) {
        if (const auto* whole = dynamic_cast<const Mesh*>(gone))
            verticesSeen = whole->numberOfVertices();
    });
    mesh.reset();
    EXPECT_EQ(verticesSeen, 1);
}
