/*
 * Each test compiles one small C function in its own Compilation and compares the recorded code
 * generator calls, and often the diagnostics in `sink`, with what is expected. The recorded calls
 * are plain strings in emission order, so the expectations fix both the order of statements and
 * the order in which labels are numbered. Jumps are followed by "unreachable", and "reachable" is
 * expected where control can arrive again. bodyOf compiles first and then filters the frame calls
 * out. Tests that read `c.code.calls` directly see the frame calls too.
 */
#include "semantics_fixture.h"

namespace pelcor::test {
namespace {

// The calls made for the body of the one function in `text`, without its frame.
std::vector<std::string> bodyOf(Compilation& c, const std::string& text) {
    c.compile(text);
    std::vector<std::string> out;
    for (const std::string& call : c.code.calls) {
        // rfind with start position 0 can match only at index 0, so each of these is a prefix
        // test. A call that merely contains one of the words further on is kept.
        if (call.rfind("function", 0) == 0 || call.rfind("prologue", 0) == 0 ||
            call.rfind("epilogue", 0) == 0)
            continue;
        out.push_back(call);
    }
    return out;
}

using Calls = std::vector<std::string>;

TEST(Statements, WhileLoopsBranchOutAndJumpBack) {
    Compilation c;
    // L4 is the loop top and L5 the exit. The back jump ends the flow, so the exit label has to be
    // followed by "reachable" before later code counts as live.
    EXPECT_EQ(bodyOf(c, "void f(int n) { while (n) n--; }"),
              (Calls{"place L4", "branch-false n L5", "evaluate value 7", "jump L4", "unreachable",
                     "place L5", "reachable", "place L2"}));
    EXPECT_EQ(c.sink.text(), "");
}

TEST(Statements, AConstantFalseWhileSkipsItsBody) {
    Compilation c;
    // With a constant condition there is no branch-false, only a jump to the exit L5. The body is
    // still walked in the unreachable state: the first "evaluate value 7" is n--, the second is
    // n++.
    EXPECT_EQ(bodyOf(c, "void f(int n) { while (0) n--; n++; }"),
              (Calls{"place L4", "jump L5", "unreachable", "evaluate value 7", "place L5",
                     "reachable", "evaluate value 7", "place L2"}));
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{775});
    EXPECT_EQ(c.sink.messages[0].arg1, "false");
}

TEST(Statements, AnEndlessForLeavesTheCodeAfterItUnreachable) {
    Compilation c;
    // No exit label is placed, because nothing leaves the loop. The n-- after it is therefore
    // dead, until the label `again` brings "reachable" ahead of L8.
    EXPECT_EQ(bodyOf(c, "void f(int n) { for (;;) n++; n--; again: n = 0; goto again; }"),
              (Calls{"place L6", "evaluate value 7", "jump L6", "unreachable", "evaluate value 7",
                     "reachable", "place L8", "evaluate 0 7", "jump L8", "unreachable", "reachable",
                     "place L2"}));
    EXPECT_EQ(c.sink.text(), "");
}

TEST(Statements, ForLoopsKeepTheirStepForTheEnd) {
    Compilation c;
    // The step stands before the body in the source but must run after it, so it is held back and
    // comes out as "step value" behind L8, just before the jump to the test at L6.
    EXPECT_EQ(bodyOf(c, "void f(void) { int i; for (i = 0; i < 3; i++) ; }"),
              (Calls{"evaluate 0 7", "place L6", "branch-false value L7", "place L8", "step value",
                     "jump L6", "unreachable", "place L7", "reachable", "place L2"}));
    EXPECT_EQ(c.sink.text(), "");
}

TEST(Statements, IfElseJumpsOverTheElsePart) {
    Compilation c;
    // The then part must jump to L5 or it would run into the else part. L5 needs no "reachable" of
    // its own, since the else part falls into it and the code is live already.
    EXPECT_EQ(bodyOf(c, "int f(int a) { if (a) a = 2; else a = 3; return a; }"),
              (Calls{"branch-false a L4", "evaluate 2 7", "jump L5", "unreachable", "place L4",
                     "reachable", "evaluate 3 7", "place L5", "return a", "jump L2", "unreachable",
                     "reachable", "place L2"}));
}

TEST(Statements, ADanglingElseBelongsToTheInnerIf) {
    Compilation c;
    const Calls calls =
        bodyOf(c, "int f(int a, int b) { if (a) if (b) a = 2; else a = 3; return a; }");
    // The outer if has no else: its false label (L4) is placed last.
    ASSERT_GE(calls.size(), 2u);
    // Labels are numbered as the conditions are met, so the outer if owns L4 and the inner one L5.
    EXPECT_EQ(calls[0], "branch-false a L4");
    EXPECT_EQ(calls[1], "branch-false b L5");
    const auto outerEnd = std::find(calls.begin(), calls.end(), "place L4");
    const auto innerElse = std::find(calls.begin(), calls.end(), "place L5");
    EXPECT_LT(innerElse, outerEnd);
}

TEST(Statements, ConstantConditionsAreNotEvaluated) {
    Compilation c;
    // The assignment itself is still carried out ("evaluate 1 7"); what disappears is the branch
    // on its result. L4 is placed all the same, and makes the code after `return b` live again.
    EXPECT_EQ(bodyOf(c, "int f(void) { int b; if (b = 1) return b; return 0; }"),
              (Calls{"evaluate 1 7", "return b", "jump L2", "unreachable", "place L4", "reachable",
                     "return 0", "jump L2", "unreachable", "reachable", "place L2"}));
    // The assignment used as a condition is reported first, so the constant condition, 775, is
    // messages[1].
    EXPECT_EQ(c.sink.numbers(), (std::vector<int>{778, 775}));
    EXPECT_EQ(c.sink.messages[1].arg1, "true");
}

TEST(Statements, SwitchesDispatchTheirSortedCases) {
    Compilation c;
    // The bodies come before the dispatch, so the code jumps to L4 first, and a body that falls
    // off the end must jump to L5 to keep out of the dispatch. Cases are sorted by value: the
    // source order 5, 2 becomes 2:L9 5:L8.
    EXPECT_EQ(bodyOf(c,
                     "void f(int n) { switch (n) { case 5: n = 1; break; case 2: case 5: "
                     "default: n = 0; } }"),
              (Calls{"evaluate n 1",
                     "jump L4",
                     "unreachable",
                     "reachable",
                     "place L8",
                     "evaluate 1 7",
                     "jump L5",
                     "unreachable",
                     "reachable",
                     "place L9",
                     "place L10",
                     "evaluate 0 7",
                     "jump L5",
                     "unreachable",
                     "place L4",
                     "reachable",
                     "dispatch 2:L9 5:L8 size 2 default L10",
                     "unreachable",
                     "place L5",
                     "reachable"}));
    // The second `case 5` is reported once and dropped: the dispatch keeps L8, the label of the
    // first.
    EXPECT_EQ(c.sink.numbers(), std::vector<int>{385});
}

// The code after a switch runs only when its exit is reached: by falling off the body, by a
// break of the switch itself, or by a value with no case and no default.
TEST(Statements, AFunctionEndingInASwitchNeedsAReturnOnlyWhenTheExitIsReached) {
    struct Case {
        const char* body;
        bool warns;
    };
    // In the second body the break leaves the while, not the switch, so the exit stays unreached.
    // In the third, n = 3 matches no case and passes straight to the end of f.
    const Case cases[] = {
        {"switch (n) { case 1: return 1; case 2: case 3: return 2; default: return 0; }", false},
        {"switch (n) { default: while (n) break; return 2; }", false},
        {"switch (n) { case 1: return 1; case 2: return 2; }", true},
        {"switch (n) { case 1: break; default: return 0; }", true},
        {"switch (n) { case 1: return 1; default: n++; }", true},
        {"switch (n) { case 1: if (n) break; return 3; default: return 0; }", true},
    };
    for (const Case& k : cases) {
        Compilation c;
        c.compile(std::string("int f(int n) { ") + k.body + " }\n");
        // The whole list is compared, so a diagnostic other than 764 fails the case too.
        EXPECT_EQ(c.sink.numbers(), k.warns ? std::vector<int>{764} : std::vector<int>{}) << k.body;
    }
}

TEST(Statements, JumpsFindTheirStatements) {
    Compilation c;
    // A switch takes break but not continue, so continue has to look past it to the while around
    // it.
    bodyOf(c,
           "void f(int n) { while (n) { switch (n) { case 1: continue; case 2: break; } n--; } }");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_TRUE(c.code.has("jump L4"));  // continue goes to the loop top
}

TEST(Statements, DoLoopsTestAtTheEnd) {
    Compilation c;
    // L6 marks the test at the bottom, which is where a continue in a do loop has to go; L4 is the
    // top of the body and L5 the exit.
    EXPECT_EQ(bodyOf(c, "void f(int n) { do n--; while (n); }"),
              (Calls{"place L4", "evaluate value 7", "place L6", "branch-false n L5", "jump L4",
                     "unreachable", "place L5", "reachable", "place L2"}));
}

TEST(Statements, IntrinsicsAndAssemblyBlocks) {
    Compilation c;
    // The line breaks matter: #asm is a directive and must begin its own line.
    bodyOf(c, "void f(void)\n{\n    _di;\n#asm\n    _ei;\n}\n");
    EXPECT_EQ(c.sink.text(), "");
    EXPECT_TRUE(c.code.has("intrinsic 1"));
    EXPECT_TRUE(c.code.has("intrinsic 2"));
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

TEST(Statements, CaseLabelsOfAnUnreachableSwitchStayUnreachable) {
    Compilation c;
    c.compile("int f(int n) { return n; switch (n) { case 1: n = 2; } }\n");
    // A case label normally brings "reachable" with it. Here the switch follows a return, so the
    // single one allowed is that of the function's end.
    EXPECT_EQ(std::count(c.code.calls.begin(), c.code.calls.end(), "reachable"), 1)
        << c.code.text();
    EXPECT_EQ(c.code.calls[c.code.calls.size() - 3], "reachable");  // the function's end
}

}  // namespace
}  // namespace pelcor::test
