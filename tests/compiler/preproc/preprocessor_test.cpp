#include "pp_harness.h"

#include <gtest/gtest.h>

using namespace cctest;

TEST(Preprocessor, ObjectAndFunctionMacros) {
    PpRun r("#define X 1\n#define F(a, b) (a + b)\nint y = F(X, 2) * X;\n");
    EXPECT_EQ(r.text(), "int y = (1 + 2) * 1;\n");
    EXPECT_TRUE(r.diagnostics.messages.empty());
}
