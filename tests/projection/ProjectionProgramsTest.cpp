// The program cache of a projected structure, and the plug-in's X-ray fragment stage drawn
// after the host's projection stages.
#include "projection/ProjectedAnatomicalStructure.h"

#include "model/GenericASC.h"
#include "platform/core/Resource.h"
#include "platform/core/ScopedLogCapture.h"
#include "platform/display/GlSliceView.h"
#include "platform/display/ProjectedTriangles.h"
#include "platform/display/ProjectionRasterGl.h"
#include "platform/display/ProjectionShaderRepository.h"
#include "platform/gl/Program.h"
#include "plugin/Repository_RevududuRivizedPluginShadersRepository.h"
#include "tests/support/GlExpectations.h"
#include "tests/support/XRayScene.h"

#include <gtest/gtest.h>

using namespace Revududu;
using namespace Revududu::Testing;

namespace
{
/// A fragment stage that does not compile.
class BrokenShaders : public Resource::Repository
{
public:
    std::string name() const override { return "BrokenShaders"; }
    // Together with the name above, this gives the path "BrokenShaders/Broken.frag", which the
    // caching test uses in its key.
    bool contains(std::string_view fileName) const override { return fileName == "Broken.frag"; }
    std::optional<ByteBuffer> query(std::string_view fileName) const override
    {
        if (!contains(fileName))
            return std::nullopt;
        // The identifier is never declared, so the stage is found and read but fails when it is
        // compiled.
        const std::string text = "#version 450 core\nout vec4 c;\nvoid main() { c = undefinedName; }\n";
        return ByteBuffer(text.begin(), text.end());
    }
};

class ProjectionProgramsTest : public testing::Test
{
protected:
    // Runs after the members are built, so the projected structure already exists when the
    // repositories are registered. That works because shaders are looked up when a program is
    // asked for.
    ProjectionProgramsTest()
    {
        ProjectionShaderRepository::announce();
        Resource::addRepository(&broken);
    }
    // The registry was given the address of a member, so it must be taken out here, before the
    // members are destroyed.
    ~ProjectionProgramsTest() override { Resource::removeRepository(&broken); }

    BrokenShaders broken;
    GenericASC collection;
    GlSliceView view;
    std::unique_ptr<SharedImageSet> xray = xrayFrame(true);
    // Declared last because it refers to the collection, view and images above, which must be
    // built before it and destroyed after it.
    ProjectedAnatomicalStructure projected{collection, collection, &view, *xray};
};

const std::string vertex = "HostShaders/Projection.vert";
const std::string geometry = "HostShaders/ProjectionFacing.geom";
const std::string fragment = "HostShaders/ProjectionXRay.frag";
}    // namespace

TEST_F(ProjectionProgramsTest, KeysOfFourPartsBuildOnceKeysOfOtherLengthsAreRefused)
{
    ScopedLogCapture log;
    const int before = GL::Program::buildCount();
    // A key has four parts separated by colons: vertex, geometry and fragment stage, then extra
    // source text. An empty part still counts, so the final colon is needed here. The second key
    // leaves the geometry stage empty and passes a define as its fourth part.
    const auto withGeometry = projected.getOrCreateGlProgram(vertex + ":" + geometry + ":" + fragment + ":");
    const auto withoutGeometry =
        projected.getOrCreateGlProgram(vertex + "::HostShaders/ProjectionCoverage.frag:#define UNUSED 1");
    // With GL turned off the result is null, but this is no error: nothing is built and nothing is
    // logged.
    EXPECT_EQ(withGeometry != nullptr, glTurnedOn());
    EXPECT_EQ(withoutGeometry != nullptr, glTurnedOn());
    if (withGeometry)
    {
        EXPECT_FALSE(withGeometry->sources().geometry.empty());
        EXPECT_TRUE(withoutGeometry->sources().geometry.empty());
        EXPECT_TRUE(withGeometry->hasUniform("u_source"));
        EXPECT_EQ(GL::Program::buildCount(), before + 2);
        // Asked again: the same program, not built again.
        EXPECT_EQ(projected.getOrCreateGlProgram(vertex + ":" + geometry + ":" + fragment + ":"), withGeometry);
        EXPECT_EQ(GL::Program::buildCount(), before + 2);
    }
    else
        EXPECT_EQ(GL::Program::buildCount(), before);
    EXPECT_TRUE(log.messages().empty());

    // The first key splits into three parts and the second into five. Both are refused with one
    // error that quotes the whole key, whether or not GL is turned on.
    for (const std::string& key : {vertex + ":" + fragment + ":", vertex + ":" + geometry + ":" + fragment + "::"})
    {
        SCOPED_TRACE(key);
        log.clear();
        EXPECT_EQ(projected.getOrCreateGlProgram(key), nullptr);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].level, Log::Error);
        EXPECT_EQ(log.messages()[0].category, "");
        EXPECT_EQ(log.messages()[0].text, "Could not find shader for " + key);
    }
}

TEST_F(ProjectionProgramsTest, AProgramThatDoesNotBuildIsNotCachedAndIsTriedAgain)
{
    const std::string key = vertex + "::BrokenShaders/Broken.frag:";
    const int before = GL::Program::buildCount();
    EXPECT_EQ(projected.getOrCreateGlProgram(key), nullptr);
    EXPECT_EQ(projected.getOrCreateGlProgram(key), nullptr);
    // A failed attempt counts as a build too. Two requests raising the count by 2 show that the
    // failure was not remembered; a cached one would give 1.
    EXPECT_EQ(GL::Program::buildCount(), before + (glTurnedOn() ? 2 : 0));
}

TEST_F(ProjectionProgramsTest, ThePluginsXRayStageDrawsThePathLengthsOfTheHostsPass)
{
    RivizedPlugin::Repository_RevududuRivizedPluginShadersRepository pluginShaders;
    Resource::addRepository(&pluginShaders);
    const FrameProjection frame = *FrameProjection::of(*xray);
    const auto mesh = ProjectedTriangles::fromMesh(
        *torus(alongRay(frame, 128, 128, 600), 30.0, 10.0, Eigen::Vector3d(0.2, 0.1, 1.0)), Eigen::Matrix4d::Identity());
    const auto host = ProjectionRasterGl::pathLengths(mesh, frame);
    const auto plugin =
        ProjectionRasterGl::pathLengthsWith("RevududuRivizedPluginShadersRepository/MeshXRay3D.frag", mesh, frame);
    // The repository is a local object, so it is unregistered before the first assertion below,
    // which could leave the test early.
    Resource::removeRepository(&pluginShaders);
    ASSERT_EQ(plugin.has_value(), glTurnedOn());
    if (!plugin)
        return;
    ASSERT_TRUE(host);
    float largest = 0.0f;
    for (std::size_t i = 0; i < host->size(); ++i)
    {
        EXPECT_NEAR((*plugin)[i], (*host)[i], 1e-4f) << i;
        largest = std::max(largest, (*host)[i]);
    }
    // Two results of nothing but zeros would also agree pixel by pixel, so this makes sure that
    // rays really passed through the ring.
    EXPECT_GT(largest, 19.0f);
}
