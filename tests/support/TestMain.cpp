#include "platform/gl/Context.h"
#include "tests/support/GlQuestioners.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Revududu::Testing::nameGlQuestionersOnRequest(&Revududu::GL::Context::questionsAsked);
    return RUN_ALL_TESTS();
}
