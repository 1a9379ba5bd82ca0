/*
 * Checks which threads can use OpenGL and what happens to a texture released away from the GL
 * thread. The main test thread must have a 4.5 core context unless the tests run with GL turned
 * off. Another thread sees version 0.0.0 and gets null from the create functions.
 */
#include "platform/gl/Context.h"
#include "platform/gl/Program.h"
#include "platform/gl/Texture3D.h"
#include "platform/gl/VersionInfo.h"
#include "tests/support/GlExpectations.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <thread>

using namespace Revududu;

TEST(ContextTest, TheMainThreadHasOpenGl45CoreUnlessItIsTurnedOff)
{
    if (!Testing::glTurnedOn())
    {
        EXPECT_EQ(GL::versionInfo(), Utils::Version(0, 0, 0));
        EXPECT_EQ(GL::Context::current(), nullptr);
        return;
    }
    ASSERT_NE(GL::Context::current(), nullptr);
    EXPECT_EQ(GL::versionInfo(), Utils::Version(4, 5, 0));
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_FALSE(GL::Context::current()->renderer().empty());
}

TEST(ContextTest, OtherThreadsHaveNoOpenGl)
{
    // The start values are the opposite of what is expected, so the checks fail if the thread
    // never assigns them.
    Utils::Version version(9, 9, 9);
    bool madeTexture = true;
    bool madeProgram = true;
    std::thread([&] {
        version = GL::versionInfo();
        madeTexture = GL::Texture3D::create(*GL::floatTextureFormat(1), Eigen::Vector3i(2, 2, 2)) != nullptr;
        madeProgram = GL::Program::createCompute("layout(local_size_x = 1) in; void main() {}") != nullptr;
    }).join();
    EXPECT_EQ(version, Utils::Version(0, 0, 0));
    EXPECT_FALSE(madeTexture);
    EXPECT_FALSE(madeProgram);
}

TEST(ContextTest, AnObjectReleasedOnAnotherThreadIsDeletedOnTheGlThread)
{
    if (!Testing::glAvailable())
        GTEST_SKIP() << "no OpenGL";
    std::unique_ptr<GL::Texture3D> texture = GL::Texture3D::create(*GL::floatTextureFormat(1), Eigen::Vector3i(2, 2, 2));
    ASSERT_TRUE(texture);
    const GLuint name = texture->id();
    std::thread([&] { texture.reset(); }).join();
    // The release on the other thread has not deleted the name yet. Calling current() on this
    // thread does that, so the call must stay between the two checks although its result is
    // unused.
    EXPECT_TRUE(glIsTexture(name));
    GL::Context::current();
    EXPECT_FALSE(glIsTexture(name));
}
