// The painted edit control: C and assembler sources in their highlight colours, the selection,
// the debugger's marks in the gutter, and printing to a PDF file. Images go to the test output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "editor/painted_editor.h"
#include "editor_fixture.h"
#include "platform/ui/printer.h"
#include "platform/ui/testing.h"

namespace {

using editor_test::outputFile;

// Each test starts from a fresh EngineDefaults and its own source folder, then writes a source,
// loads it into an engine, paints to an off-screen canvas and looks for colours in the pixels. The
// highlight colour table is not assigned in SetUp, so a test that changes it has to put it back
// itself.
class Painted : public ::testing::Test {
protected:
    void SetUp() override {
        wtesting::EnsureApplication();
        engineDefaults() = EngineDefaults{};
        dir = editor_test::testFolder("painted");
    }
    std::string source(const std::string& name, const std::string& text) {
        return editor_test::writeSource(dir, name, text);
    }
    // How many pixels of the image have this colour (text is smoothed, so nearly).
    static bool near(WColor a, WColor b) {
        // The three channel differences are added up, so (200, 0, 200) and (255, 0, 200) are near
        // at 55, while white against (200, 0, 200) gives 365. Two dark colours can be near as
        // well, so a test needs colours that lie at least 100 apart.
        return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
                   std::abs(a.Blue() - b.Blue()) <
               100;
    }
    // Scans from x = 0, so pixels in the gutter count along with those in the text.
    static int count(const WCanvas& c, int width, int height, WColor colour) {
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (near(c.GetPixel(x, y), colour)) ++n;
        return n;
    }
    std::filesystem::path dir;
};

const char* kCSource =
    "#include <stdio.h>\n"
    "// blink the LED on port A\n"
    "static int count = 0x1F;\n"
    "float ratio = 1.5e-3;\n"
    "void main(void) {\n"
    "\twhile (count < 100) {\n"
    "\t\tprintf(\"count %d\\n\", count++);\n"
    "\t}\n"
    "}\n";

const char* kAsmSource =
    "; start-up code\n"
    "\t.org 0x0000\n"
    "start:\tld sp, 0DFFFh\n"
    "\tcall main\t; into C\n"
    "\tjp start\n"
    "msg:\tdb \"hello\", 0\n";

TEST_F(Painted, CAndAssemblerShowTheirHighlightColours) {
    struct Case {
        const char* file;
        const char* text;
        // Each category indexes both the colour table and kHighlightKeys, which names the missing
        // one when a check fails.
        std::vector<SHcategory> expected;
    } cases[] = {
        {"blink.c",
         kCSource,
         {shKeyWord, shLineComment, shInteger, shFloat, shString, shOperator, shID}},
        {"start.asm", kAsmSource, {shKeyWord, shLineComment, shInteger, shString, shID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TarnwickEditor e(32, nullptr, 1);
        ASSERT_TRUE(e.LoadFile(source(c.file, c.text).c_str()));
        const int width = 520, height = 200;
        WCanvas canvas(width, height);
        e.MeasureFont(canvas);
        e.Resize(width, height);
        e.PaintHighlighted(canvas, width, height, true);
        // Saved before the colours are checked, so a failing run still leaves a picture to look
        // at.
        ASSERT_TRUE(
            canvas.SaveImage(outputFile(std::string("editor-highlight-") + c.file + ".png")));
        // At least four near pixels are required, so a stray blended pixel at the edge of a letter
        // is not enough. EXPECT lets one run report every missing colour.
        for (SHcategory k : c.expected)
            EXPECT_GT(count(canvas, width, height, WColor(highlightColors()[k])), 3)
                << kHighlightKeys[k];
    }
}

// A block comment that begins above the window colours the rows it covers.
TEST_F(Painted, ABlockCommentAboveTheWindowColoursItsRows) {
    SHrgb* colors = highlightColors();
    // The table is shared by later tests, so the old colour is kept for the last line of this one.
    const SHrgb saved = colors[shBlockComment];
    colors[shBlockComment] = shRgb(200, 0, 200);
    TarnwickEditor e(32, nullptr, 1);
    ASSERT_TRUE(e.LoadFile(source("comment.c",
                                  "int a;\n/* the comment\nstill in it\nand here */ int b;\n"
                                  "int c;\n")
                               .c_str()));
    const int width = 520, height = 120;
    WCanvas canvas(width, height);
    e.MeasureFont(canvas);
    e.Resize(width, height);
    e.firstLine = 2;  // line 3 on top
    e.PaintHighlighted(canvas, width, height, true);
    ASSERT_TRUE(canvas.SaveImage(outputFile("editor-block-comment.png")));
    // Row r covers the pixels from r * rowHeight up to the start of the next row. The scan begins
    // at gutterWidth so that nothing drawn in the gutter can pass for text, and the rows asked for
    // must fit in the canvas height.
    auto rowHas = [&](int row, WColor colour) {
        for (int y = row * e.rowHeight; y < (row + 1) * e.rowHeight; ++y)
            for (int x = e.gutterWidth; x < width; ++x)
                if (near(canvas.GetPixel(x, y), colour)) return true;
        return false;
    };
    const WColor comment(colors[shBlockComment]);
    EXPECT_TRUE(rowHas(0, comment));   // still in it
    EXPECT_TRUE(rowHas(1, comment));   // and here */
    EXPECT_FALSE(rowHas(2, comment));  // int c;
    colors[shBlockComment] = saved;
}

TEST_F(Painted, SelectionAndDebuggerMarks) {
    TarnwickEditor e(32, nullptr, 1);
    ASSERT_TRUE(e.LoadFile(source("marks.c", kCSource).c_str()));
    e.AddBookmark(kBreakpointMark, 6, nullptr, nullptr);
    e.AddBookmark(kPcMark, 7, nullptr, nullptr);
    e.SetBlock(0, 3, 10, 4);
    const int width = 520, height = 200;
    WCanvas canvas(width, height);
    e.MeasureFont(canvas);
    e.Resize(width, height);
    e.Paint(canvas, width, height, true);
    ASSERT_TRUE(canvas.SaveImage(outputFile("editor-marks.png")));
    // Unlike near(), this wants one pixel of exactly the given colour. The x range keeps the
    // gutter marks and the selection in the text apart.
    auto rowHas = [&](int row, WColor colour, int x0, int x1) {
        for (int y = row * e.rowHeight; y < (row + 1) * e.rowHeight; ++y)
            for (int x = x0; x < x1; ++x)
                if (canvas.GetPixel(x, y) == colour) return true;
        return false;
    };
    EXPECT_TRUE(rowHas(5, WColor(220, 0, 0), 0, e.gutterWidth));
    // The row above the breakpoint must stay free of red, which shows that the mark keeps to its
    // own row.
    EXPECT_FALSE(rowHas(4, WColor(220, 0, 0), 0, e.gutterWidth));
    EXPECT_TRUE(rowHas(6, WColor(255, 200, 0), 0, e.gutterWidth));
    EXPECT_TRUE(rowHas(2, WColor(0, 0, 128), e.gutterWidth, width));  // selected rows
    EXPECT_FALSE(rowHas(0, WColor(0, 0, 128), e.gutterWidth, width));
}

TEST_F(Painted, TallWindowAndLongLinesPaintWhole) {
    std::string text;
    for (int i = 0; i < 150; ++i) {
        // Ninety times four characters make lines of 360, with an operator in every group, so any
        // painted part of a line has some to find.
        for (int k = 0; k < 90; ++k) text += "x+1;";
        text += "\n";
    }
    TarnwickEditor e(32, nullptr, 1);
    e.LoadFile(source("tall.c", text).c_str());
    // Allows 18 pixels a row. With a much taller font the last row would lie below the canvas, and
    // the search further down would find nothing.
    const int width = 1600, height = 150 * 18;
    WCanvas canvas(width, height);
    e.MeasureFont(canvas);
    e.Resize(width, height);
    e.PaintHighlighted(canvas, width, height, true);
    // The last row is coloured too.
    int y = (e.lineCount() - 2) * e.rowHeight;
    bool operatorSeen = false;
    for (int yy = y; yy < y + e.rowHeight && yy < height; ++yy)
        for (int x = e.gutterWidth; x < width; ++x)
            if (near(canvas.GetPixel(x, yy), WColor(highlightColors()[shOperator])))
                operatorSeen = true;
    EXPECT_TRUE(operatorSeen);
}

TEST_F(Painted, MouseClicksAndStatus) {
    TarnwickEditor e(32, nullptr, 1);
    e.LoadFile(source("mouse.c", "ab\tcd\nshort\n").c_str());
    // The cell size is set by hand, so the pixel positions below do not depend on the font.
    e.charWidth = 10;
    e.rowHeight = 20;
    e.tabSize = 4;
    e.options &= ~kKeepTrailing;
    int x0 = e.gutterWidth;
    // With tabs of 4 the tab after "ab" fills columns 2 and 3, pixels 20 to 39. Pixel 36 is past
    // its middle, so the cursor goes behind the tab, to index 3; pixel 22 leaves it in front, at
    // index 2.
    e.MouseToCursor(x0 + 3 * 10 + 6, 5);  // right half of the tab
    EXPECT_EQ(e.charIndex(), 3);
    e.MouseToCursor(x0 + 2 * 10 + 2, 5);  // left half of the tab
    EXPECT_EQ(e.charIndex(), 2);
    // The cursor may stand beyond the text: "short" has five characters, yet the column is 20.
    e.MouseToCursor(x0 + 20 * 10, 25);  // beyond the end of line 2
    EXPECT_EQ(e.cursorLine(), 2);
    EXPECT_EQ(e.displayColumn(), 20);
    e.MouseDown(x0 + 5, 5, false);
    e.MouseUp(x0 + 5, 5);
    EXPECT_FALSE(e.HasBlock());
    e.MouseDown(x0, 25, false);
    // Thirty pixels are three columns, enough to make a block, where the press and release at one
    // point above made none.
    e.MouseDrag(x0 + 30, 25);
    e.MouseUp(x0 + 30, 25);
    EXPECT_TRUE(e.HasBlock());
    EXPECT_EQ(e.blockKind, 2);
    e.Command(EditCommand::BlockHide, 0);
    e.MouseToCursor(x0 + 12, 25);
    // DoubleClick takes no position and works from the cursor, so MouseToCursor has to come first.
    // Pixel 12 is column 1, inside "short", and the whole word from 0 to 5 is selected.
    e.DoubleClick();
    EXPECT_EQ(e.blockStartColumn, 0);
    EXPECT_EQ(e.blockEndColumn, 5);
    // Assigned whole rather than added, so the status text depends on these two flags alone. Its
    // 72 is the margin set below and its 4 the tab size set above.
    e.options = kAutoIndent | kRealTabs;
    e.rightMargin = 72;
    e.GotoLine(1, 1);
    EXPECT_EQ(e.StatusText(), "1:1 A -72 H4 - -");
}

TEST_F(Painted, PrintsToPdfWithHeaderAndPages) {
    std::string text;
    for (int i = 1; i <= 250; ++i)
        text += "int line" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    TarnwickEditor e(32, nullptr, 1);
    e.LoadFile(source("print.c", text).c_str());
    std::string pdf = outputFile("editor-print.pdf");
    WPrinter printer;
    ASSERT_TRUE(printer.BeginPdf(pdf, "print.c"));
    ASSERT_TRUE(e.Print(printer, false, "print.c"));
    // The file is read back only after End has finished it.
    ASSERT_TRUE(printer.End());
    std::ifstream in(pdf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(bytes.substr(0, 4), "%PDF");
    std::size_t pages = 0;
    // The line end in the pattern keeps out "/Type /Pages", the node of the page tree, which
    // begins with the same characters.
    for (std::size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
         at = bytes.find("/Type /Page\n", at + 1))
        ++pages;
    // If no page type is followed directly by a line end, every "/Type /Page" is counted except
    // those that go on to "/Type /Pages".
    if (pages == 0)
        for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
             at = bytes.find("/Type /Page", at + 1))
            if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
    // A lower bound, since the exact number depends on how many rows fit a page.
    EXPECT_GE(pages, 3u);
}

}  // namespace
