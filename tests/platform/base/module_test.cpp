/*
 * Covers loading a shared library at run time and the numbers handed out for named window
 * messages. The loader tests open a small library built for them, follow its handle through a move
 * and an unload, and check the error text of each refusal. The message test then registers names
 * until the whole range is used up. Those registrations are shared by the process, so it needs one
 * in which no other names have been registered.
 */
#include "platform/base/module.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/base/registered_messages.h"

using platform::WModule;

TEST(WModule, LoadsByFullPathAndFindsEntries) {
    WModule module;
    ASSERT_TRUE(module.Load(ORVANE_TEST_MODULE)) << module.ErrorText();
    EXPECT_TRUE(module.IsLoaded());
    auto answer = module.GetFunction<int (*)()>("answerValue");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A failed lookup returns null and sets the error text, but the library stays loaded, as the
    // calls after the move show.
    EXPECT_EQ(module.GetSymbol("noSuchEntry"), nullptr);
    EXPECT_NE(module.ErrorText().find("has no entry \"noSuchEntry\""), std::string::npos);

    // The move hands over the library itself. The source then counts as not loaded, while entries
    // are still found through the new owner.
    WModule moved = std::move(module);
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(moved.GetFunction<const char* (*)()>("answerName")(), std::string("answer"));
    moved.Unload();
    // After Unload a lookup fails with its own message instead of touching the old handle.
    EXPECT_EQ(moved.GetSymbol("answerValue"), nullptr);
    EXPECT_NE(moved.ErrorText().find("no library is loaded"), std::string::npos);
}

TEST(WModule, RefusesWhatItCannotLoad) {
    const std::string fixture =
        std::string(ORVANE_SOURCE_DIR) + "/tests/platform/base/module_test.cpp";
    struct Case {
        std::string path, error;
    };
    // The bare libc name is one the system's loader could find through its search folders, yet it
    // is refused for lacking a full path. The last case is an existing file that is no library;
    // only the start of its message is checked, as the rest is the system's reason.
    const std::vector<Case> cases = {
        {"libc.so.6", "must be named by its full path"},
        {"answer.so", "must be named by its full path"},
        {"/nonexistent/libX.so", "No such file or directory"},
        {fixture, "Cannot load \"" + fixture + "\": "},
    };
    for (const Case& c : cases) {
        WModule module;
        EXPECT_FALSE(module.Load(c.path)) << c.path;
        EXPECT_FALSE(module.IsLoaded());
        EXPECT_NE(module.ErrorText().find(c.error), std::string::npos) << module.ErrorText();
    }
}

TEST(RegisteredMessages, SameNameSameNumber) {
    uint32_t open = platform::registerWindowMessage("CMDopenDebugWindow");
    uint32_t update = platform::registerWindowMessage("CMDupdateMenus");
    EXPECT_GE(open, platform::kFirstRegisteredMessage);
    EXPECT_LE(open, platform::kLastRegisteredMessage);
    EXPECT_NE(open, update);
    EXPECT_EQ(platform::registerWindowMessage("CMDopenDebugWindow"), open);
    EXPECT_EQ(platform::registerWindowMessage("CMDOpenDebugWindow"), open) << "case does not count";
    // Zero means "no number", for an empty name here and for a full range below.
    EXPECT_EQ(platform::registerWindowMessage(""), 0u);

    // Fill the range: every name gets its own number until none is left.
    std::set<uint32_t> seen = {open, update};
    // Starts at a nonzero number only so that the loop is entered; the first 0 returned ends it.
    uint32_t last = update;
    for (int i = 0; last != 0; ++i) {
        last = platform::registerWindowMessage("filler" + std::to_string(i));
        if (last) {
            EXPECT_TRUE(seen.insert(last).second);
        }
    }
    // The set holds the two names from above and the fillers, all with different numbers, so this
    // size means that none in the range was skipped.
    EXPECT_EQ(seen.size(),
              platform::kLastRegisteredMessage - platform::kFirstRegisteredMessage + 1);
    EXPECT_EQ(platform::registerWindowMessage("CMDupdateMenus"), update)
        << "known names still work";
}
