// Value inspectors over the memory target: the texts by type and format, children of pointers,
// arrays, strings and structures, the length limit, changing values and the watch lines.
#include "debugger/core/watch_values.h"

#include <gtest/gtest.h>

#include "debugger/core/bcd_real.h"
#include "platform/ui/form.h"
#include "tests/debugger/core/expression_fixture.h"

namespace ravel_test {
namespace {

// Builds inspectors for expressions of the fixture's program. The text limit and the value asker
// are global, so each test has to leave them as it found them.
class Inspectors : public ExpressionProgram {
protected:
    void TearDown() override {
        inspectTextLimit = 128;
        // The asker set by ValuesChange refers to locals of that test and must not outlive it.
        setValueAsker({});
        ExpressionProgram::TearDown();
    }
    // The inspector of an expression as the watch view makes it.
    std::unique_ptr<Inspect> Make(const char* text, unsigned format = kFormatDecimal,
                                  int mode = kStringsWithPointer) {
        value v;
        // evaluateInput answers true on failure. The expectation only records that and goes on, so
        // the result can be null; tests that expect an inspector for certain assert it or use it
        // directly.
        EXPECT_FALSE(evaluateInput(text, v, true, false)) << text;
        std::unique_ptr<Inspect> in(createInspector(v, format, text, mode));
        // Reading here lets a test ask for Text() at once. After a later change in the target,
        // Read() has to be called again.
        if (in) in->Read();
        return in;
    }
    std::vector<std::string> Names(const Inspect& in) {
        std::vector<std::string> names;
        // Keeps the order of the children, which the tests below also rely on when they index
        // members by number.
        for (const auto& c : in.children) names.push_back(c->name);
        return names;
    }
};

TEST_F(Inspectors, TextsFollowTypeAndFormat) {
    unsigned char minusTwelveAndAHalf[8];
    // bcdFromText answers 0 on success. The bytes go into the target before the table runs, as its
    // "bcd" and "ch" rows show these values.
    ASSERT_EQ(bcdFromText(minusTwelveAndAHalf, "-12.5"), 0);
    target->Put(kBcd, minusTwelveAndAHalf, 8);
    target->Put<int8_t>(kCh, 65);
    // Format is a sum of bits: 1 decimal, 2 hexadecimal, 4 character. The space before a
    // hexadecimal or character part is written even when nothing precedes it, hence " 0x41" and
    // the double spaces in the hexadecimal table. Integers are padded to four hexadecimal digits,
    // longs are not. For a char pointer, mode 0 shows the address, 1 the string and 2 both. The
    // union's members share bytes: 1145258561 is 0x44434241, whose low byte 0x41 is the 'A' of
    // "ABCD".
    struct Case {
        const char* text;
        unsigned format;
        int mode;
        const char* shown;
        const char* typeText;
    } cases[] = {
        {"ch", 5, 0, "65 'A'", "char "},
        {"ch", 2, 0, " 0x41", "char "},
        {"ch", 7, 0, "65 'A' 0x41", "char "},
        {"uch", 5, 0, "200 '\\xC8'", "unsigned char "},
        {"uch", 1, 0, "200", "unsigned char "},
        {"counter", 3, 0, "-5 0xFFFB", "int "},
        {"ucount", 3, 0, "40000 0x9C40", "unsigned int "},
        {"counter", 4, 0, "", "int "},  // the character bit is for characters only
        {"big", 1, 0, "100000L", "long "},
        {"big", 3, 0, "100000L 0x186A0", "long "},
        {"ubig", 2, 0, " 0xFFFFFFF0", "unsigned long "},
        {"ubig", 1, 0, "4294967280L", "unsigned long "},
        {"fl", 3, 0, "2.5", "float "},
        {"bcd", 1, 0, "-12.5", "float "},
        {"hue", 1, 0, "blue 5", "enum colour "},
        {"hue", 3, 0, "blue 5 0x0005", "enum colour "},
        {"rp", 1, 0, "&rec (02040)", "struct rec *"},
        {"ptr", 1, 0, "02022", "int *"},
        {"nothing", 1, 0, "NULL", "void *"},
        {"&counter", 1, 0, "&counter (02000)", "int *"},
        {"main", 1, 0, "&main (01100)", "int function ()"},
        {"text", 1, 0, "02100", "char *"},
        {"text", 1, 1, "\"hello\"", "char *"},
        {"text", 1, 2, "02100 \"hello\"", "char *"},
        {"rec.name", 1, 2, "\"abc\"", "char [4]"},
        {"rec.name", 1, 0, "{ 97, 98, 99, 0 }", "char [4]"},
        {"table", 1, 2, "{ 10, 20, 30, 40, 50 }", "int [5]"},
        {"table", 2, 2, "{  0x000A,  0x0014,  0x001E,  0x0028,  0x0032 }", "int [5]"},
        {"rec", 1, 2, "{ 7, -70000L, \"abc\", &recs (02060), 1.25 }", "struct rec "},
        {"u", 1, 2, "{ 1145258561L, \"ABCD\" }", "union bytes "},
        {"A", 3, 0, "90 0x5A", "register"},
        {"1.5", 1, 0, "1.5", "double "},
    };
    for (const Case& c : cases) {
        auto in = Make(c.text, c.format, c.mode);
        ASSERT_TRUE(in) << c.text;
        EXPECT_EQ(in->Text(), c.shown) << c.text << " in format " << c.format;
        EXPECT_EQ(in->typeText, c.typeText) << c.text;
    }
    // A value that no enumerator names, and a nibble that is no digit.
    target->Put<uint16_t>(kHue, 3);
    // The name stays empty but its separating space remains, as in "blue 5" without "blue".
    EXPECT_EQ(Make("hue")->Text(), " 3");
    // The high nibble keeps the digit 5; the low one becomes 0xC, which is no decimal digit and
    // shows as a question mark.
    minusTwelveAndAHalf[5] = 0x5C;
    target->Put(kBcd, minusTwelveAndAHalf, 8);
    EXPECT_EQ(Make("bcd")->Text(), "-12.5?");
    // A character needing an escape, and control characters in strings.
    target->Put<int8_t>(kCh, 10);
    EXPECT_EQ(Make("ch", 4)->Text(), " '\\n'");
    // Six bytes: five characters and the literal's closing zero, which ends the string in the
    // target.
    target->Put(kHello, "a\tb\"\x1b", 6);
    EXPECT_EQ(Make("text", 1, 1)->Text(), "\"a\\tb\\\"\\x1B\"");
    EXPECT_EQ(log.Take(), "");
}

TEST_F(Inspectors, VoidAndTypedefsCannotBeInspected) {
    value v;
    v.type = kTypeVoid;
    // Both refusals give null along with a message, so callers have to test the result before
    // using it.
    EXPECT_EQ(createInspector(v, 1, "v", 0), nullptr);
    v.type = kIntTypedef;
    EXPECT_EQ(createInspector(v, 1, "t", 0), nullptr);
    EXPECT_EQ(log.Take(), "Cannot inspect or watch void types. | Cannot inspect typedef.");
}

TEST_F(Inspectors, ATypeThatHoldsItselfEndsItsNesting) {
    // A corrupt description: a structure whose one member is the structure itself.
    Type(47, kKindStruct, 4, 0, 0, {{47, 0, "self"}}, "loop");
    value v;
    v.type = 47;
    v.address = kRec;
    std::unique_ptr<Inspect> in(createInspector(v, kFormatDecimal, "loop", 2));
    ASSERT_TRUE(in);
    in->Read();
    int depth = 0;
    // Follows the single child of each level and counts the steps down; the loop ends at the first
    // inspector without children.
    for (Inspect* at = in.get(); !at->children.empty(); at = at->children[0].get()) ++depth;
    EXPECT_EQ(depth, kMaxInspectorDepth);
    EXPECT_FALSE(in->Text().empty());
}

TEST_F(Inspectors, PointersExpandToWhatTheyPointAt) {
    auto ptr = Make("ptr");
    // childCount tells that there is something to expand before any child exists; inspectorExpand
    // makes the children.
    EXPECT_EQ(ptr->childCount, 1);
    EXPECT_TRUE(ptr->CanShowAsArray());
    inspectorExpand(*ptr);
    ASSERT_EQ(ptr->children.size(), 1u);
    EXPECT_EQ(ptr->children[0]->name, "*ptr");
    // ptr holds 0x2022, the address of table[1], so it shows 20.
    EXPECT_EQ(ptr->children[0]->Text(), "20");

    // Shown as an array: 256 elements from where it points.
    ptr->showAsArray = true;
    // Setting the flag changes no children by itself. Expanding again replaces the single "*ptr"
    // child, which is why there are 256 and not 257.
    inspectorExpand(*ptr);
    ASSERT_EQ(ptr->children.size(), 256u);
    ptr->children[3]->Read();
    EXPECT_EQ(ptr->children[3]->name, "[3]");
    // Element 3 counted from table[1] is table[4], which is 50.
    EXPECT_EQ(ptr->children[3]->Text(), "50");

    // A structure behind a pointer, its members from the structure's one block.
    auto rp = Make("rp");
    inspectorExpand(*rp);
    ASSERT_EQ(rp->children.size(), 1u);
    Inspect& pointed = *rp->children[0];
    EXPECT_EQ(pointed.name, "*rp");
    EXPECT_EQ(Names(pointed), (std::vector<std::string>{"x", "y", "name", "next", "f"}));
    EXPECT_EQ(pointed.children[3]->Text(), "&recs (02060)");
    // Reads made so far are left out, so that only those of the one Read() below count.
    int before = target->reads;
    pointed.Read();
    EXPECT_LE(target->reads - before, 2);  // the block, and the string that reads its own bytes

    // A null pointer, a pointer to void and a function have no children.
    EXPECT_EQ(Make("nothing")->childCount, 0);
    // The same pointer had one child above; with the value 0 it has none. This comes after the
    // checks that need its old value.
    target->Put<uint16_t>(kPtr, 0);
    auto null = Make("ptr");
    EXPECT_EQ(null->Text(), "NULL");
    EXPECT_EQ(null->childCount, 0);
    EXPECT_EQ(Make("main")->childCount, 0);

    // A char pointer's children are its characters, from the string's own copy.
    auto text = Make("text");
    EXPECT_FALSE(text->CanShowAsArray());
    // No inspectorExpand is needed here, unlike for the other pointers. Child 1 is the 'e' of
    // "hello", 101 in decimal.
    ASSERT_EQ(text->children.size(), 256u);
    EXPECT_EQ(text->children[1]->Text(), "101");
    // The far pointer reads 32 bits.
    auto farp = Make("farp");
    EXPECT_EQ(farp->val.pointerSize, 2);
    EXPECT_EQ(farp->Text(), "&big (02004)");
    inspectorExpand(*farp);
    ASSERT_EQ(farp->children.size(), 1u);
    EXPECT_EQ(farp->children[0]->Text(), "100000L");
}

TEST_F(Inspectors, ArraysShowAChosenRange) {
    auto many = Make("many");
    ASSERT_EQ(many->childCount, 500);
    // An array gets a child for each of its elements; the 256 seen with pointers does not cut it
    // short.
    EXPECT_EQ(many->children.size(), 500u);
    EXPECT_EQ(many->children.front()->name, "[0]");
    EXPECT_EQ(many->children.back()->name, "[499]");
    EXPECT_EQ(many->children[499]->Text(), "499");
    // Both ends belong to the range, so 100 to 120 gives 21 children. The new range needs
    // inspectorExpand to rebuild the children and then Read() to fill them. Names keep the array's
    // own indices: child 0 is "[100]".
    many->SetIndexRange(100, 120);
    inspectorExpand(*many);
    many->Read();
    ASSERT_EQ(many->children.size(), 21u);
    EXPECT_EQ(many->children.front()->name, "[100]");
    EXPECT_EQ(many->children.back()->name, "[120]");
    EXPECT_EQ(many->children[0]->Text(), "100");
    EXPECT_EQ(many->children[20]->Text(), "120");
    // Elements that are structures, and their members.
    auto recs = Make("recs");
    ASSERT_EQ(recs->children.size(), 3u);
    EXPECT_EQ(recs->children[2]->children[0]->Text(), "102");
    // Member 3 is next, as in the list of names for *rp.
    EXPECT_EQ(recs->children[1]->children[3]->Text(), "&rec (02040)");
}

TEST_F(Inspectors, LongTextsStopAtTheLimit) {
    std::string all = Make("many")->Text();
    EXPECT_EQ(all.substr(all.size() - 7), ", ... }");
    // Cuts off the seven characters of ", ... }" to leave the elements themselves.
    std::string shown = all.substr(0, all.size() - 7);
    size_t lastComma = shown.rfind(", ");
    EXPECT_LT(lastComma, 128u);  // the element before the last was still under the limit
    // The limit is tested between elements, never inside one, so the last element may carry the
    // text past it.
    EXPECT_GE(shown.size(), 128u);
    inspectTextLimit = 10;
    // "{ 10, 20" has 8 characters, under 10, so 30 is still added; that makes 12 and the list
    // stops.
    EXPECT_EQ(Make("table")->Text(), "{ 10, 20, 30, ... }");
    // "{ 7" has 3 characters and the next member brings it to 12. A structure cut short closes
    // without the dots that an array gets.
    EXPECT_EQ(Make("rec")->Text(), "{ 7, -70000L }");
}

TEST_F(Inspectors, ValuesChange) {
    std::vector<std::string> asked;
    std::string answer;
    // Stands in for the question to the user: it records title, prompt, key and initial text in
    // one string, and gives the answer of the current case. Returning false means the user
    // cancelled.
    setValueAsker([&](const std::string& title, const std::string& prompt, const char* key,
                      std::string& text) {
        asked.push_back(title + "|" + prompt + "|" + key + "|" + text);
        if (answer == "cancel") return false;
        text = answer;
        return true;
    });
    struct Case {
        const char* inspected;
        const char* answer;
        bool written;
        const char* asked;  // the question, with the initial text
        const char* message;
    } cases[] = {
        {"counter", "5", true, "Modify counter|Change value|MRUinspect|", ""},
        {"big", "-1", true, "Modify big|Change value|MRUinspect|100000L", ""},
        {"fl", "3", true, "Modify fl|Change value|MRUinspect|2.5", ""},
        {"uch", "'z'", true, "Modify uch|Change value|MRUinspect|200", ""},
        {"nothing", "0x2000", true, "Modify nothing|Change value|MRUinspect|0", ""},
        {"rec.x", "rec.x * 3", true, "Modify rec.x|Change value|MRUinspect|7", ""},
        {"ucount", "nosuch", false, "Modify ucount|Change value|MRUinspect|40000", ""},
        {"ucount", "cancel", false, "Modify ucount|Change value|MRUinspect|40000", ""},
        {"A", "1", false, nullptr, "Change registers in register window."},
        {"5", "1", false, nullptr, "Cannot be modified."},
        {"table", "1", false, nullptr, "Cannot be modified."},
        {"rec", "1", false, nullptr, "Cannot be modified."},
        {"&counter", "1", false, nullptr, "Cannot be modified."},
        {"rec.name", "1", false, nullptr, "Cannot be modified."},
    };
    for (const Case& c : cases) {
        asked.clear();
        answer = c.answer;
        auto in = Make(c.inspected);
        ASSERT_TRUE(in) << c.inspected;
        // The count of writes is compared as well, so that modifyValue's answer has to agree with
        // what really reached the target.
        int writes = target->writes;
        EXPECT_EQ(modifyValue(*in, nullptr), c.written) << c.inspected;
        EXPECT_EQ(target->writes > writes, c.written) << c.inspected;
        EXPECT_EQ(asked.empty() ? "" : asked[0], c.asked ? c.asked : "") << c.inspected;
        EXPECT_EQ(log.Take(), c.message) << c.inspected;
    }
    EXPECT_EQ(target->Get<int16_t>(kCounter), 5);
    EXPECT_EQ(target->Get<int32_t>(kBig), -1);
    EXPECT_EQ(target->Get<float>(kFl), 3.0f);  // the answer took the inspected type
    EXPECT_EQ(target->Get<uint8_t>(kUCh), 'z');
    EXPECT_EQ(target->Get<uint16_t>(kNothing), 0x2000);
    // The answer is evaluated as an expression with the old value in it: 7 * 3.
    EXPECT_EQ(target->Get<int16_t>(kRec), 21);
    // Neither the unknown name nor the cancelled question touched it.
    EXPECT_EQ(target->Get<uint16_t>(kUCount), 40000);
}

TEST_F(Inspectors, WatchesColourChangesAndTakeFormats) {
    Watch watch("counter", true);
    // A watch starts without an inspector and shows this text until it is given one and updated.
    EXPECT_EQ(watch.valueText, "Not available");
    value v;
    ASSERT_TRUE(evaluateWatch("counter", v));
    watch.inspector = createInspector(v, watch.format, watch.expression, kStringsWithPointer);
    watch.inspector->Read();
    watch.Update();
    EXPECT_EQ(watch.valueText, "-5");
    // The first value after "Not available" does not count as a change.
    EXPECT_FALSE(watch.changed);
    target->Put<int16_t>(kCounter, 6);
    watch.inspector->Read();
    watch.Update();
    EXPECT_EQ(watch.valueText, "6");
    EXPECT_TRUE(watch.changed);
    // With no new reading the text stays "6", so the mark lasts for one update only.
    watch.Update();
    EXPECT_FALSE(watch.changed);
    // SetFormat rewrites the text at once. The new text is also what the next Update() compares
    // with, so a change of format is never marked as a change of value.
    watch.SetFormat(kFormatDecimal | kFormatHex);
    EXPECT_EQ(watch.valueText, "6 0x0006");
    EXPECT_FALSE(watch.changed);
    watch.Update();
    EXPECT_FALSE(watch.changed);
    watch.SetNotAvailable();
    EXPECT_EQ(watch.valueText, "Not available");
}

TEST_F(Inspectors, AnExpandedWatchLineUpdatesItsChildLines) {
    WModelessDialog form;
    WDialogTemplate t;
    t.caption = "Watch";
    t.cx = 200;
    t.cy = 120;
    t.controls = {{WControlKind::TreeView, 101, "", 0, 0, 200, 120,
                   TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS}};
    ASSERT_TRUE(form.Create(nullptr, t));
    // The tree attaches to control 101 of the form, so the form has to be created first.
    WTreeViewMultiColumn tree;
    ASSERT_TRUE(tree.Create(&form, 101));
    tree.AddColumn("Name", -1, 100);
    tree.AddColumn("Value", -1, 100);
    auto add = [&](const std::string& label, WTreeViewItem parent) {
        return tree.Add(label, parent, 0, -1, 0, TreeItemLast(), 0, 0, true);
    };
    WTreeViewItem line = add("rec", nullptr);
    Watch watch("rec", true, &tree, line);
    value v;
    ASSERT_TRUE(evaluateWatch("rec", v));
    watch.inspector = createInspector(v, watch.format, "rec", kStringsWithPointer);
    watch.inspector->Read();
    // One child watch per member, in the inspector's order, so that index 1 means y in both lists.
    for (const auto& member : watch.inspector->children)
        watch.children.push_back(
            std::make_unique<Watch>(member->name, false, &tree, add(member->name, line)));
    // Has to come before Update(), which passes over the children of a collapsed line.
    tree.Expand(line);
    watch.Update();
    EXPECT_EQ(tree.GetColumnText(line, 1), "{ 7, -70000L, \"abc\", &recs (02060), 1.25 }");
    EXPECT_EQ(tree.GetColumnText(watch.children[1]->item, 1), "-70000L");
    // y lies behind the two bytes of x. The structure's own text contains y, so the parent line is
    // marked along with that child, while x is not.
    target->Put<int32_t>(kRec + 2, 12);
    watch.inspector->Read();
    watch.Update();
    EXPECT_TRUE(watch.changed);
    EXPECT_EQ(tree.GetColumnText(watch.children[1]->item, 1), "12L");
    EXPECT_TRUE(watch.children[1]->changed);
    EXPECT_FALSE(watch.children[0]->changed);
    // A collapsed line leaves its children as they were.
    tree.Expand(line, false);
    target->Put<int16_t>(kRec, 8);
    watch.inspector->Read();
    watch.Update();
    // x is 8 in the target by now, but its line was collapsed and still shows the old 7.
    EXPECT_EQ(tree.GetColumnText(watch.children[0]->item, 1), "7");
    watch.SetFormat(kFormatHex);
    // A format, unlike a value, reaches the child watches and the child inspectors even while the
    // line is collapsed.
    EXPECT_EQ(watch.children[0]->format, kFormatHex);
    EXPECT_EQ(watch.inspector->children[0]->format, kFormatHex);
    form.Destroy();
}

}  // namespace
}  // namespace ravel_test
