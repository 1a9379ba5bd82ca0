#include "platform/gl/Context.h"
#include "tests/support/GlQuestioners.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (const char* file = std::getenv("RIVIZED_GL_QUESTIONERS"))
        testing::UnitTest::GetInstance()->listeners().Append(
            new Revududu::Testing::GlQuestioners(file, &Revududu::GL::Context::questionsAsked));
    return RUN_ALL_TESTS();
}
