#include "platform/gl/Context.h"
#include "tests/support/GlQuestioners.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A host the tests start shows the progress of an open or a save that outlasts its quiet
    // period, which a slow or busy machine (a sanitizer build on two cores) reaches where a fast
    // one does not: tests that read what the host writes see the same lines either way. The
    // test of that progress sets its own period.
    setenv("RIVIZED_PROGRESS_QUIET_SECONDS", "3600", 0);
    Revududu::Testing::nameGlQuestionersOnRequest(&Revududu::GL::Context::questionsAsked);
    return RUN_ALL_TESTS();
}
