#include "platform/data/Graph.h"
#include "platform/data/Mesh.h"
#include "platform/data/PointCloud.h"

#include <Eigen/Geometry>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Revududu;

namespace
{
struct MatrixSetter
{
    const char* name;
    std::function<void(Data&, const Eigen::Matrix4d&)> set;
};

Eigen::Matrix4d pose()
{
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
            connection->disconnect();
        }
        element->setMatrixToWorld(pose());
        EXPECT_TRUE(element->matrixToWorld().isApprox(pose()));
        EXPECT_TRUE((element->matrixFromWorld() * pose()).isIdentity(1e-12));
    }
}
