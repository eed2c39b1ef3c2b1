// The librarian options dialog over the sample's library project, and the add-duplicate question.
#include "ide/options/lib_options.h"

#include "dialog_test.h"
#include "platform/ui/dialogs.h"
#include "tests/ide/options/options_test_support.h"

namespace {

using options::LibOptions;
using options_test::click;
namespace fs = std::filesystem;

// Each test opens the dialog over the sample project's own library record through Run, whose
// callback plays the user, and then reads the record to see what OK or Cancel left there. The one
// dialog object serves repeated runs within a test. The last test leaves the record aside and
// checks the add-duplicate question, which hands its answers back through two bool references.
class Librarian : public options_test::DialogTest {
protected:
    options_test::SampleProject sample{"util/util.prj"};
    // A reference into sample, so sample has to be declared before it.
    project::libFDX& record = sample.form.libOptions;
    LibOptions dialog;
};

TEST_F(Librarian, OkStoresTheLibraryWithoutItsExtension) {
    ASSERT_EQ(sample.readResult, 0);
    EXPECT_EQ(LibOptions().Form().caption, "Pomel Librarian Options");
    struct Case {
        const char* typed;
        std::deque<WMessageBoxReturn> answers;
        bool closes;
        const char* stored;   // the record's path after the dialog
        const char* message;  // the first box shown, or empty
    };
    // The order matters, since each row starts from what the last one left. Answering No keeps
    // "mylib" and leaves the folder missing, so the third row is asked again; its Yes creates
    // "out/", so the fourth is refused only for the lack of a file name and the record keeps
    // "out/mylib".
    const Case cases[] = {
        {"mylib.lib", {}, true, "mylib", ""},
        {"out/mylib.lib", {IDNO}, false, "mylib", "Folder \"out/\" does not exist.\n\nCreate it?"},
        {"out/mylib.lib",
         {IDYES},
         true,
         "out/mylib",
         "Folder \"out/\" does not exist.\n\nCreate it?"},
        {"out/", {}, false, "out/mylib", "Name \"out/\" must include a filename."},
    };
    for (const Case& c : cases) {
        // Emptied for each case, because boxes[0] below must be the first box of this case.
        boxes.clear();
        answers = c.answers;
        const int result = Run<LibOptions, project::libFDX>(dialog, &record, [&](LibOptions& d) {
            d.TextBox(LibOptions::kOutFilePath)->SetText(c.typed);
            d.CheckBox(LibOptions::kPomelList)->SetCheck(true);
            d.Button(LibOptions::kOk)->Click();
            // A refused OK leaves the dialog open, so it is closed here with Cancel, which also
            // makes the result 0.
            if (!c.closes) {
                EXPECT_TRUE(d.IsVisible()) << c.typed;
                d.Button(LibOptions::kCancel)->Click();
            }
        });
        EXPECT_EQ(result, c.closes ? 1 : 0) << c.typed;
        EXPECT_EQ(record.outFilePath, c.stored) << c.typed;
        if (*c.message) {
            ASSERT_FALSE(boxes.empty()) << c.typed;
            EXPECT_EQ(boxes[0].text, c.message);
        }
    }
    // The typed "out/" is taken relative to the project file's folder, util, and not to the
    // working directory.
    EXPECT_TRUE(fs::is_directory(sample.Folder() / "util/out"));
    EXPECT_TRUE(record.pomelList);
    EXPECT_EQ(record.GetCommandLine(-1), "-D -L 'out/mylib' ");
}

TEST_F(Librarian, BrowsePutsTheChosenFolderBeforeTheFileName) {
    const fs::path chosen = sample.Folder() / "util" / "lib";
    fs::create_directories(chosen);
    WCommonDialogs::SetResponder([&](const WCommonDialogRequest& r) {
        WCommonDialogAnswer a;
        // Only a folder request is accepted, so a Browse that asked for a file would leave the box
        // unchanged.
        a.accepted = r.kind == WCommonDialogKind::Folder;
        a.path = chosen.string();
        return a;
    });
    record.outFilePath.clear();
    Run<LibOptions, project::libFDX>(dialog, &record, [](LibOptions& d) {
        d.Button(LibOptions::kBrowse)->Click();
        EXPECT_EQ(d.TextBox(LibOptions::kOutFilePath)->GetText(), "lib/");
        // Of the old text only the file name survives: "old/name.lib" with the chosen folder
        // util/lib becomes "lib/name.lib", the folder being written relative to util.
        d.TextBox(LibOptions::kOutFilePath)->SetText("old/name.lib");
        d.Button(LibOptions::kBrowse)->Click();
        EXPECT_EQ(d.TextBox(LibOptions::kOutFilePath)->GetText(), "lib/name.lib");
        EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("lib-options.png")));
        d.Button(LibOptions::kOk)->Click();
    });
    // The responder refers to the local chosen, so it is taken out before that variable goes away.
    WCommonDialogs::SetResponder({});
    EXPECT_EQ(record.outFilePath, "lib/name");
}

TEST_F(Librarian, CancelAndTheDefaultsLeaveThePathAlone) {
    const std::string before = record.outFilePath;
    Run<LibOptions, project::libFDX>(dialog, &record, [](LibOptions& d) {
        d.TextBox(LibOptions::kOutFilePath)->SetText("elsewhere/lib");
        d.Button(LibOptions::kCancel)->Click();
    });
    EXPECT_EQ(record.outFilePath, before);

    project::libFDX defaults;
    // A value that is not empty, so that the clearing done by OK shows.
    defaults.outFilePath = "was";
    // With defaultsOnly there is no project path to edit: the box and Browse are disabled and OK
    // stores an empty path.
    dialog.defaultsOnly = true;
    const int result = Run<LibOptions, project::libFDX>(dialog, &defaults, [](LibOptions& d) {
        EXPECT_FALSE(d.TextBox(LibOptions::kOutFilePath)->IsEnabled());
        EXPECT_FALSE(d.Button(LibOptions::kBrowse)->IsEnabled());
        d.Button(LibOptions::kOk)->Click();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(defaults.outFilePath, "");
}

TEST_F(Librarian, TheDuplicateQuestionNamesTheFileAndGivesBothAnswers) {
    struct Case {
        bool merge, addAnyway, ok;
    };
    for (const Case& c :
         {Case{false, false, true}, Case{true, true, true}, Case{true, false, false}}) {
        // Registered before the call, because AskDuplicate returns only once its dialog is closed.
        wtesting::OnNextModal([&](WDialog& d) {
            auto& form = dynamic_cast<options::ImportWarn&>(d);
            EXPECT_EQ(form.Get<WLabel>(options::ImportWarn::kMessage)->GetText(),
                      "File \"main.c\" already exists in project.");
            if (c.merge) click(form.CheckBox(options::ImportWarn::kMerge));
            if (c.addAnyway) click(form.CheckBox(options::ImportWarn::kAddAnyway));
            if (c.addAnyway) {
                EXPECT_TRUE(wtesting::SaveImage(d, OutputFile("import-warn.png")));
            }
            form.Button(c.ok ? options::ImportWarn::kOk : options::ImportWarn::kCancel)->Click();
        });
        bool merge = false, addAnyway = false;
        EXPECT_EQ(options::AskDuplicate(nullptr, "main.c", merge, addAnyway), c.ok);
        // The ticks count only together with OK: the third case ticks merge and cancels, and merge
        // must still come back false.
        EXPECT_EQ(merge, c.ok && c.merge);
        EXPECT_EQ(addAnyway, c.ok && c.addAnyway);
    }
}

}  // namespace
