#include "semantics_fixture.h"

namespace cc::test {
namespace {

class Declarators : public ::testing::Test {
protected:
    Compilation c;
    std::string shapeOf(const std::string& name) {
        Symbol* s = c.symbol(name);
        return s ? Compilation::shape(s->type) : "<none>";
    }
};

TEST_F(Declarators, BuildsTypeChainsOutermostFirst) {
    c.compile(
        "int a;\n"
        "char *p;\n"
        "int *ap[3];\n"
        "int (*pa)[3];\n"
        "int (*fp)(int);\n"
        "int *fr(void);\n"
        "long (*select(int which))[4];\n"
        "unsigned char m[2][3];\n"
        "typedef int *IP;\n"
        "IP *ipp;\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_EQ(shapeOf("a"), "I");
    EXPECT_EQ(shapeOf("p"), "*C");
    EXPECT_EQ(shapeOf("ap"), "[*I");
    EXPECT_EQ(shapeOf("pa"), "*[I");
    EXPECT_EQ(shapeOf("fp"), "*(I");
    EXPECT_EQ(shapeOf("fr"), "(*I");
    EXPECT_EQ(shapeOf("select"), "(*[L");
    EXPECT_EQ(shapeOf("m"), "[[c");
    EXPECT_EQ(c.symbol("m")->type->size, 2u);
    EXPECT_EQ(c.symbol("m")->type->next->size, 3u);
    EXPECT_EQ(c.symbol("m")->size, 6u);
    EXPECT_EQ(shapeOf("ipp"), "**I");
}

}  // namespace
}  // namespace cc::test
