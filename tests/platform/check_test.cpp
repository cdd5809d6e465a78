// check_test.cpp - TOLVA_CHECK is on in the test builds: a false condition aborts with
// where it failed, a true one does nothing, and the condition is evaluated once.
#include "platform/check.h"

#include <gtest/gtest.h>

namespace {

TEST(Check, FalseConditionAbortsNamingItTrueOnePasses) {
    int evaluated = 0;
    TOLVA_CHECK(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
    EXPECT_DEATH(TOLVA_CHECK(evaluated == 2), "check_test.cpp:[0-9]+: check failed: evaluated == 2");
}

}  // namespace
