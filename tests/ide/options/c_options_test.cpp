// The C compiler options dialog over the sample project's records: what each page's controls do
// to the option text the build hands the compiler, the project-default and single-source states,
// the rules between controls, refusals, and images of the pages.
#include "ide/options/c_options.h"

#include "dialog_test.h"
#include "sample_project.h"

namespace {

using options::COptions;
using namespace options_test;
using project::FDX;

class CDialog : public options_test::DialogTest {
public:
    int Edit(FDX& record, const std::function<void(COptions&)>& work) {
        return Run<COptions, FDX>(dialog, &record, [&](COptions& d) {
            work(d);
            d.Button(103)->Click();
        });
    }
    // A C source of the sample with the options a new project gives it.
    FDX Source(const std::string& name) {
        FDX record = sample.Item(name);
        COptions::SetDefaults(record);
        record.outName = name.substr(0, name.size() - 1) + "obj";
        return record;
    }

    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_EQ(sample.readResult, 0) << sample.form.readError;
        dialog.compilerMajor = 2;
        dialog.compilerMinor = 20;
    }

    options_test::SampleProject sample;
    COptions dialog;
};

TEST_F(CDialog, EachPageChangesTheSwitchesOfItsFields) {
    struct Case {
        const char* what;
        std::function<void(COptions&)> work;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"source",
         [&](COptions& d) {
             Click(d, COptions::kSource, "sourceDebug", false);
             Click(d, COptions::kSource, "trigraphs", true);
             Click(d, COptions::kSource, "nestedCmt", true);
             Click(d, COptions::kSource, "warningsErr", true);
         },
         {" -we", " -ot", " -on"},
         {" -s "}},
        {"compiler",
         [&](COptions& d) {
             Click(d, COptions::kCompiler, "signedChars", true);
             Click(d, COptions::kCompiler, "stackCheck", true);
             Click(d, COptions::kCompiler, "z80", true);
             Click(d, COptions::kCompiler, "costate", true);
             Click(d, COptions::kCompiler, "rst28func", true);
             Click(d, COptions::kCompiler, "byteEnums", false);
         },
         {" -oc -x", " -ok", " -cz80", " -ctf28"},
         {" -oe"}},
        {"optimise for size",
         [&](COptions& d) { Click(d, COptions::kOptimization, "optSize", true); },
         {" -oz", " -oj -oortpo -i"},
         {" -oortpos"}},
        {"no optimisation",
         [&](COptions& d) { Click(d, COptions::kOptimization, "opt_disable", true); },
         {" -oj -oos -i"},
         {"-oortpo"}},
        {"advanced",
         [&](COptions& d) {
             Click(d, COptions::kAdvanced, "keepAsm", true);
             Click(d, COptions::kAdvanced, "cInAsm", true);
             Click(d, COptions::kAdvanced, "BCD", true);
             At<WComboBox>(d, COptions::kAdvanced, "BCDRst")->SetSelected(5);
             Click(d, COptions::kAdvanced, "init0inBssz", false);
         },
         {" -obcd28", " -yk -yc"},
         {" -ob "}},
        {"definitions",
         [&](COptions& d) {
             Type(d, COptions::kDefines, "define", "NDEBUG");
             Press(d, COptions::kDefines, "AddButton");
             Type(d, COptions::kDefines, "define", "LEVEL");
             Type(d, COptions::kDefines, "val", "3");
             Press(d, COptions::kDefines, "AddButton");
         },
         {" -dNDEBUG -dLEVEL=3"},
         {"NDEBUG=1"}},
        {"include folders, letter case ignored",
         [&](COptions& d) {
             for (const char* folder : {"Inc", "lib", "inc"}) {
                 Type(d, COptions::kInclude, "includeName", folder);
                 Press(d, COptions::kInclude, "AddButton");
             }
         },
         {" -i'lib/' -i'inc/' -i'/prog/Include'"},
         {"Inc/"}},
        {"output",
         [&](COptions& d) {
             Type(d, COptions::kOutput, "outPath", " objects ");
             Type(d, COptions::kOutput, "outName", "main.c");
         },
         {" -h'objects/main.obj'"},
         {}},
        {"warnings",
         [&](COptions& d) {
             Type(d, COptions::kWarnings, "textb_1", "760");
             Press(d, COptions::kWarnings, "AddButton");
         },
         {" -w760"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FDX record = Source("main.c");
        EXPECT_EQ(Edit(record, [&](COptions& d) { c.work(d); }), 1);
        const std::string text = commandText(record);
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << text;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << text;
    }
}

TEST_F(CDialog, TheProjectDefaultsAndOneSourceOpenDifferently) {
    sample.host.edit = [&](FDX& record, bool defaults) {
        dialog.projectDefaults = defaults;
        bool ok = Edit(record, [&](COptions& d) {
                      EXPECT_EQ(d.GetText(), "C Compiler Options");
                      EXPECT_TRUE(Find<WCheckBox>(d, "updateAll")->IsVisible());
                      EXPECT_EQ(At<WTextBox>(d, COptions::kOutput, "outName")->GetText(), "");
                      for (const char* name : {"outName", "ignoreModel", "alwaysBuild"})
                          EXPECT_FALSE(Enabled(d, COptions::kOutput, name)) << name;
                      EXPECT_TRUE(Enabled(d, COptions::kCompiler, "printfFloat"));
                      // Z80 code has no fast float multiply.
                      Click(d, COptions::kCompiler, "z80", true);
                      EXPECT_FALSE(Checked(d, COptions::kCompiler, "fastFloat"));
                      EXPECT_FALSE(Enabled(d, COptions::kCompiler, "fastFloat"));
                      Click(d, COptions::kCompiler, "z80", false);
                      EXPECT_TRUE(Enabled(d, COptions::kCompiler, "fastFloat"));
                      EXPECT_FALSE(Checked(d, COptions::kCompiler, "fastFloat"));
                      Click(d, COptions::kCompiler, "signedChars", true);
                  }) == 1;
        dialog.projectDefaults = false;
        return ok;
    };
    sample.form.EditCOptions(true);
    EXPECT_TRUE(sample.form.modified);
    EXPECT_NE(commandText(sample.Item("main.c")).find(" -oc"), std::string::npos);

    FDX record = sample.Item("table.c");
    record.printfFloat = true;
    record.fastFloat = false;
    record.alwaysBuild = true;
    record.outName = "table.obj";
    record.updateAll = true;
    EXPECT_EQ(Edit(record,
                   [&](COptions& d) {
                       EXPECT_EQ(d.GetText(), "C Compiler Options - table.obj");
                       EXPECT_FALSE(Find<WCheckBox>(d, "updateAll")->IsVisible());
                       for (const char* name : {"printfFloat", "scanfFloat", "fastFloat"})
                           EXPECT_FALSE(Enabled(d, COptions::kCompiler, name)) << name;
                       EXPECT_TRUE(Checked(d, COptions::kCompiler, "printfFloat"));
                       // The project's fast float rule does not apply to one source.
                       Click(d, COptions::kCompiler, "z80", true);
                       EXPECT_FALSE(Checked(d, COptions::kCompiler, "fastFloat"));
                       for (const char* name : {"outName", "ignoreModel", "alwaysBuild"})
                           EXPECT_TRUE(Enabled(d, COptions::kOutput, name)) << name;
                       EXPECT_TRUE(Checked(d, COptions::kOutput, "alwaysBuild"));
                   }),
              1);
    EXPECT_TRUE(record.printfFloat);
    EXPECT_FALSE(record.fastFloat);
    EXPECT_TRUE(record.alwaysBuild);
    EXPECT_TRUE(record.updateAll);  // written back as it was
}

TEST_F(CDialog, RulesBetweenControls) {
    FDX record = Source("main.c");
    record.rst28stmt = record.rst28func = true;
    record.keepAsm = true;
    record.savePreOptimizedOutput = true;
    int result = Run<COptions, FDX>(dialog, &record, [&](COptions& d) {
        // Both RST 28 flags stored: statements win.
        EXPECT_TRUE(Checked(d, COptions::kCompiler, "rst28stmt"));
        EXPECT_FALSE(Checked(d, COptions::kCompiler, "rst28func"));
        EXPECT_FALSE(Enabled(d, COptions::kCompiler, "rst28func"));
        Click(d, COptions::kCompiler, "rst28stmt", false);
        Click(d, COptions::kCompiler, "rst28func", true);
        EXPECT_FALSE(Checked(d, COptions::kCompiler, "rst28stmt"));
        EXPECT_FALSE(Enabled(d, COptions::kCompiler, "rst28stmt"));
        Click(d, COptions::kCompiler, "rst28func", false);
        EXPECT_TRUE(Enabled(d, COptions::kCompiler, "rst28stmt"));
        EXPECT_TRUE(Enabled(d, COptions::kCompiler, "rst28func"));

        // Size and speed act on the short jumps.
        Click(d, COptions::kOptimization, "optSize", true);
        EXPECT_FALSE(Checked(d, COptions::kOptimization, "opt_jr_jp"));
        Click(d, COptions::kOptimization, "optSpeed", true);
        EXPECT_TRUE(Checked(d, COptions::kOptimization, "opt_jr_jp"));
        // Disabling greys the four global optimisations with their marks.
        Click(d, COptions::kOptimization, "opt_disable", true);
        EXPECT_FALSE(Enabled(d, COptions::kOptimization, "opt_peephole"));
        EXPECT_TRUE(Checked(d, COptions::kOptimization, "opt_peephole"));
        Click(d, COptions::kOptimization, "opt_disable", false);

        // BCD restarts follow BCD.
        EXPECT_FALSE(Enabled(d, COptions::kAdvanced, "BCDRst"));
        Click(d, COptions::kAdvanced, "BCD", true);
        EXPECT_TRUE(Enabled(d, COptions::kAdvanced, "BCDRst"));
        // Keeping no assembler output greys what depends on it, on the Output tab too.
        EXPECT_TRUE(Enabled(d, COptions::kOutput, "savePreOptimizedOutput"));
        Click(d, COptions::kAdvanced, "keepAsm", false);
        EXPECT_FALSE(Enabled(d, COptions::kAdvanced, "cInAsm"));
        EXPECT_FALSE(Checked(d, COptions::kOutput, "savePreOptimizedOutput"));
        EXPECT_FALSE(Enabled(d, COptions::kOutput, "savePreOptimizedOutput"));
        d.Button(104)->Click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(record.savePreOptimizedOutput);  // Cancel kept it
}

TEST_F(CDialog, ShortJumpsFollowFullJumpsFromCompiler250On) {
    struct Case {
        int minor;
        bool greyedAfterClear;
    };
    for (const Case& c : {Case{20, false}, Case{60, true}}) {
        SCOPED_TRACE(c.minor);
        dialog.compilerMinor = c.minor;
        FDX record = Source("main.c");
        Edit(record, [&](COptions& d) {
            Click(d, COptions::kOptimization, "opt_jump", false);
            EXPECT_EQ(Enabled(d, COptions::kOptimization, "opt_jr_jp"), !c.greyedAfterClear);
            EXPECT_EQ(Checked(d, COptions::kOptimization, "opt_jr_jp"), !c.greyedAfterClear);
            Click(d, COptions::kOptimization, "opt_jump", true);
            EXPECT_TRUE(Enabled(d, COptions::kOptimization, "opt_jr_jp"));
            EXPECT_TRUE(Checked(d, COptions::kOptimization, "opt_jr_jp"));
        });
    }
}

TEST_F(CDialog, PartialOptimisationAsksAndCancelStaysOnItsTab) {
    FDX record = Source("main.c");
    const FDX before = record;
    answers = {IDCANCEL};
    int result = Run<COptions, FDX>(dialog, &record, [&](COptions& d) {
        Click(d, COptions::kSource, "trigraphs", true);
        Click(d, COptions::kCompiler, "costate", true);
        Click(d, COptions::kOptimization, "opt_push_pop", false);
        Click(d, COptions::kAdvanced, "autoStatic", true);
        d.Button(103)->Click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, options::ideString(223));
        EXPECT_EQ(boxes[0].caption, "Warning");
        EXPECT_EQ(boxes[0].style & 0xF, unsigned(MB_OKCANCEL));
        EXPECT_TRUE(d.IsVisible());
        EXPECT_EQ(d.Tabs(101)->GetSelected(), COptions::kOptimization);
        d.Button(104)->Click();
    });
    EXPECT_EQ(result, 0);
    // The pages before the objecting one had stored; Cancel puts the record back as it came.
    EXPECT_EQ(record.trigraphs, before.trigraphs);
    EXPECT_EQ(record.costate, before.costate);
    EXPECT_EQ(record.opt_push_pop, before.opt_push_pop);
    EXPECT_EQ(record.autoStatic, before.autoStatic);

    // OK lets it pass; with everything disabled nothing is asked.
    boxes.clear();
    answers = {IDOK};
    EXPECT_EQ(Edit(record,
                   [&](COptions& d) { Click(d, COptions::kOptimization, "opt_push_pop", false); }),
              1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(record.opt_push_pop);
    boxes.clear();
    EXPECT_EQ(
        Edit(record, [&](COptions& d) { Click(d, COptions::kOptimization, "opt_disable", true); }),
        1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CDialog, RefusedInputKeepsTheDialogOpen) {
    struct Case {
        const char* what;
        std::function<void(COptions&)> work;
        int tab;
        std::string message;
    };
    const Case cases[] = {
        {"no output name", [&](COptions& d) { Type(d, COptions::kOutput, "outName", ""); },
         COptions::kOutput, "An output filename must be specified."},
        {"warning typed, not added",
         [&](COptions& d) { Type(d, COptions::kWarnings, "textb_1", "751"); }, COptions::kWarnings,
         "Add button was not used to add entry '751' to list."},
        {"definition typed, not added",
         [&](COptions& d) { Type(d, COptions::kDefines, "define", "X"); }, COptions::kDefines,
         "Add button was not used to add entry 'X' to list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        FDX record = Source("main.c");
        Run<COptions, FDX>(dialog, &record, [&](COptions& d) {
            c.work(d);
            d.Button(103)->Click();
            EXPECT_TRUE(d.IsVisible());
            EXPECT_EQ(d.Tabs(101)->GetSelected(), c.tab);
            d.Button(104)->Click();
        });
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, c.message);
    }

    // Names and numbers of the C members.
    FDX record = Source("main.c");
    Edit(record, [&](COptions& d) {
        for (const char* bad : {".L1", "$v", "@t", "9a"}) {
            boxes.clear();
            Type(d, COptions::kDefines, "define", bad);
            Press(d, COptions::kDefines, "AddButton");
            EXPECT_EQ(boxes.size(), 1u) << bad;
        }
        Type(d, COptions::kDefines, "define", "");
        for (const char* bad : {"749", "1000", "180"}) {
            boxes.clear();
            Type(d, COptions::kWarnings, "textb_1", bad);
            Press(d, COptions::kWarnings, "AddButton");
            EXPECT_EQ(boxes.size(), 1u) << bad;
        }
        Type(d, COptions::kWarnings, "textb_1", "999");
        Press(d, COptions::kWarnings, "AddButton");
    });
    EXPECT_TRUE(record.define_lb.empty());
    EXPECT_EQ(record.warning_lb, std::vector<std::string>{"999"});
}

TEST_F(CDialog, DefaultsOfANewProject) {
    FDX r;
    r.include_lb = {"inc/"};
    r.listSelection = 3;
    r.reservedC38 = true;
    r.reservedC4 = true;
    COptions::SetDefaults(r);
    EXPECT_EQ(r.BCDRst, 0u);
    EXPECT_FALSE(r.reservedC4);
    EXPECT_TRUE(r.reservedC38);
    EXPECT_EQ(r.include_lb, std::vector<std::string>{"inc/"});
    EXPECT_EQ(r.listSelection, -1);
    EXPECT_TRUE(r.sourceDebug && r.byteEnums && r.fastFloat && r.init0inBssz);
    EXPECT_TRUE(r.opt_reg_track && r.opt_tail_merge && r.opt_peephole && r.opt_push_pop &&
                r.opt_jump && r.opt_jr_jp);
    EXPECT_FALSE(r.optSize || r.optSpeed || r.opt_disable || r.keepAsm || r.BCD || r.cZ80);

    // Without a record the dialog edits its own, with "Apply to all" set.
    COptions fresh;
    fresh.projectDefaults = true;
    Run<COptions, FDX>(fresh, nullptr, [&](COptions& d) {
        EXPECT_TRUE(Find<WCheckBox>(d, "updateAll")->GetCheck());
        d.Button(104)->Click();
    });
}

TEST_F(CDialog, ImagesOfThePages) {
    FDX record = Source("main.c");
    record.define_lb = {"NDEBUG", "LEVEL=3"};
    record.include_lb = {"inc/"};
    record.warning_lb = {"760"};
    Run<COptions, FDX>(dialog, &record, [&](COptions& d) {
        SavePages(d, "c-options");
        d.Button(104)->Click();
    });
}

}  // namespace
