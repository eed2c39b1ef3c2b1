/*
 * Checks that getEnvironment tells a variable set to an empty string, which gives an empty value,
 * from an unset one, which gives none.
 */
#include "platform/base/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Environment, SetAndUnsetVariables) {
    ::setenv("ORVANE_TEST_VARIABLE", "-Wall x", 1);
    EXPECT_EQ(platform::getEnvironment("ORVANE_TEST_VARIABLE"), "-Wall x");
    ::setenv("ORVANE_TEST_VARIABLE", "", 1);
    EXPECT_EQ(platform::getEnvironment("ORVANE_TEST_VARIABLE"), "");
    ::unsetenv("ORVANE_TEST_VARIABLE");
    EXPECT_FALSE(platform::getEnvironment("ORVANE_TEST_VARIABLE").has_value());
}
