// Binding the tool libraries from a program folder: the version query, the entries named after
// the library, the processor's library pair, the reference count, and the shape of the calls.
#include "ide/project/tool_binding.h"

#include "platform/base/settings_store.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace project;

namespace {

const std::string kRefused = std::string(ORVANE_FAKE_TOOLS_DIR) + "/refused";

// A failed ASSERT returns from this helper only; the test that called it goes on.
void setProcessor(const std::string& value) {
    auto store = platform::openSettingsRoot(platform::kIdeRegistryRoot);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set("Settings", "Processor", value));
}

// The binding is one object shared by the whole process, so each test must give back what it took.
// Releasing until the count is zero also covers a test that an ASSERT ended early, and the next
// one starts unbound.
class Binding : public ::testing::Test {
protected:
    void TearDown() override {
        while (toolBinding().references > 0) BindToolDlls(false);
    }
};

TEST_F(Binding, TheProgramFolderGivesTheSystemsCompilerAndAssembler) {
    BindToolDlls(true);
    const ToolBinding& binding = toolBinding();
    ASSERT_TRUE(binding.compiler.Bound()) << binding.compiler.library.ErrorText();
    ASSERT_TRUE(binding.assembler.Bound()) << binding.assembler.library.ErrorText();
    EXPECT_EQ(binding.compiler.Path(), std::string(ORVANE_BIN_DIR) + "/libPelcorRabbit.so");
    EXPECT_EQ(binding.assembler.Path(), std::string(ORVANE_BIN_DIR) + "/libDunmarkRabbit.so");
    EXPECT_NE(binding.compiler.host, nullptr);
    EXPECT_EQ(binding.compiler.plain, nullptr);  // the host entry alone
    EXPECT_STREQ(binding.compiler.library.Version().versionText, "2.20.02");
    const CommandContext context = binding.Context();
    EXPECT_EQ(context.family, TargetFamily::Rabbit);
    // The numbers agree with the version text "2.20.02" checked above: major 2, minor 20.
    EXPECT_EQ(context.compilerMajor, 2);
    EXPECT_EQ(context.compilerMinor, 20);
}

TEST_F(Binding, ALibraryWithoutTheVersionQueryIsNotBoundAndTheFallbackAssemblerIs) {
    BindToolDlls(true, kRefused);
    const ToolBinding& binding = toolBinding();
    EXPECT_FALSE(binding.compiler.Bound());
    // The path still names the library that was tried, so a message can say which file was turned
    // down.
    EXPECT_EQ(binding.compiler.Path(), kRefused + "/libPelcorRabbit.so");
    EXPECT_NE(binding.compiler.library.ErrorText().find("version"), std::string::npos);
    // No DunmarkRabbit in this folder: Dunmark2000 with the entries of its own name.
    ASSERT_TRUE(binding.assembler.Bound());
    EXPECT_EQ(binding.assembler.Path(), kRefused + "/libDunmark2000.so");
    // This library exports both forms of entry, which the test of Run below depends on.
    EXPECT_NE(binding.assembler.host, nullptr);
    EXPECT_NE(binding.assembler.plain, nullptr);
}

TEST_F(Binding, TheReferenceCountKeepsOneBindingForEveryWindow) {
    BindToolDlls(true);
    // Kept to show that the second call changes nothing. Had it bound from the other folder, the
    // compiler there would have been refused and this entry lost. The count goes 1, 2, 1, 0 and
    // then stays at 0.
    HostEntry first = toolBinding().compiler.host;
    // A second window binds nothing new, not even from another folder.
    BindToolDlls(true, kRefused);
    EXPECT_EQ(toolBinding().compiler.host, first);
    BindToolDlls(false);
    EXPECT_TRUE(toolBinding().compiler.Bound());
    BindToolDlls(false);
    EXPECT_FALSE(toolBinding().compiler.Bound());
    EXPECT_FALSE(toolBinding().assembler.Bound());
    BindToolDlls(false);  // one release too many changes nothing
    EXPECT_EQ(toolBinding().references, 0);
}

// Libraries and family are chosen separately: 8085 has its own compiler but shares Dunmark180, and
// HC08 has its own pair but the Z180 family. Matching respects case, so "rabbit" is an unknown
// name and gets no compiler, Dunmark180 and the Z180Asm family.
TEST_F(Binding, TheProcessorSettingPicksTheLibraryPair) {
    struct Case {
        const char* processor;
        const char* compiler;
        const char* assembler;
        TargetFamily family;
    };
    const Case cases[] = {
        {"Rabbit", "PelcorRabbit", "DunmarkRabbit", TargetFamily::Rabbit},
        {"Rabbit 4000", "PelcorRabbit4k", "DunmarkRabbit4k", TargetFamily::Rabbit4000},
        {"Z180", "Pelcor180", "Dunmark180", TargetFamily::Z180},
        {"8085", "Pelcor8085", "Dunmark180", TargetFamily::I8085},
        {"ADZ80", "PelcorADZ80", "DunmarkADZ80", TargetFamily::ADZ80},
        {"HC08", "PelcorHC08", "DunmarkHC08", TargetFamily::Z180},
        {"rabbit", "", "Dunmark180", TargetFamily::Z180Asm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processor);
        const ToolSelection selection = toolSelection(c.processor);
        EXPECT_EQ(selection.compiler, c.compiler);
        EXPECT_EQ(selection.assembler, c.assembler);
        EXPECT_EQ(selection.family, c.family);
    }
    // Bound from the setting: the Z180 pair is not in the program folder.
    setProcessor("Z180");
    BindToolDlls(true);
    EXPECT_FALSE(toolBinding().compiler.Bound());
    EXPECT_EQ(toolBinding().compiler.Path(), std::string(ORVANE_BIN_DIR) + "/libPelcor180.so");
    // The family follows the setting even though the compiler could not be bound.
    EXPECT_EQ(toolBinding().family, TargetFamily::Z180);
}

TEST_F(Binding, ThePlainEntryTakesSourceAndOptionsApartTheHostEntryInOneLine) {
    BindToolDlls(true, kRefused);
    const BoundTool& assembler = toolBinding().assembler;
    // With both entries bound, Run prefers the plain one. The log shows the source and the options
    // as two separate fields.
    EXPECT_EQ(assembler.Run("'a.asm'", "-2c -w183", " ", nullptr), 0);
    BoundTool hostOnly;
    // Only the pointer is copied. The library behind it stays loaded because the shared binding
    // still holds its reference, and with no plain entry Run has to use this one.
    hostOnly.host = assembler.host;
    EXPECT_EQ(hostOnly.Run("'b.asm'", " -s", "", nullptr), 0);
    // The whole log is compared, so a call too many would fail as well. The host entry gets one
    // string, 'b.asm' -s, and its second field is empty.
    EXPECT_EQ(test_support::readFile("tool-calls.log"),
              "plain|'a.asm'|-2c -w183\n"
              "host|'b.asm' -s|\n");
}

TEST(ModuleVersion, TheReaderSetsTheSizeAndAnswersOnlyForTheQuery) {
    VersionRecord record;
    // The fill makes untouched bytes visible: a size of 130 can only come from the reader.
    std::memset(&record, 0xEE, sizeof record);
    ASSERT_TRUE(getModuleVersion("", "DunmarkRabbit", &record));
    EXPECT_EQ(record.size, 130);
    EXPECT_STREQ(record.versionText, "3.14.00");

    // Filled again so that the text from the successful query cannot be mistaken for an answer.
    // Both failures, a library without the query and one that does not exist, still set the size
    // but leave the text alone.
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_FALSE(getModuleVersion(kRefused, "PelcorRabbit", &record));
    EXPECT_FALSE(getModuleVersion(kRefused, "Missing", &record));
    EXPECT_EQ(record.size, 130);
    // Where char is signed, 0xEE reads as -18, so the cast is needed for the comparison.
    EXPECT_EQ(static_cast<unsigned char>(record.versionText[0]), 0xEE);
}

}  // namespace
