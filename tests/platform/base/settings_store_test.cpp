/*
 * Tests INI settings from the text level up to files shared between processes. The document tests
 * parse, edit and serialize in memory; the folder tests map environment variables and root names
 * to paths; the store tests read and write those files, with forked children as rival writers,
 * readers' counterparts or crash victims. Tests that touch files call scratchFolder first, since
 * it points the settings folder at a private place and the store paths are derived from it. The
 * last test covers the profile functions, which use the same folder for bare file names.
 */
#include "platform/base/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/platform/base/scratch.h"

using platform::IniDialect;
using platform::IniDocument;
using platform::IniStore;

namespace {

// The backslashes separate levels: the last part names the .ini file, the parts before it the
// folders.
const char* kRoot = "Software\\Tarnwick Inc\\Tarnwick Debugger";

// Builds a new store on each call, so a value read through it comes from the file and not from
// what an earlier store remembers. The path follows the environment at the time of the call.
IniStore debuggerStore() {
    return IniStore(*platform::settingsFileForRoot(kRoot), IniDialect::Settings);
}

// Runs `body` in a child process and answers its exit status.
template <typename Body>
int inChild(Body body) {
    pid_t pid = fork();
    // _exit skips the exit handlers and static destructors copied from the parent, so the child
    // cannot run the test framework's shutdown a second time.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Both dialects must agree on ordinary text: blanks around keys and values are dropped, quotes
// protect them, and names match in any case. The repeated rate, the second options section and the
// junk line have no effect on lookups, yet they remain in the text.
TEST(IniDocument, ReadsHandWrittenText) {
    const std::string text =
        "; comment before any section\r\n"
        "[Options]\r\n"
        "  Rate = 115200  \r\n"
        "rate=9600\r\n"
        "Quoted=\"  padded  \"\r\n"
        "junk line without equals\r\n"
        "\r\n"
        "[options]\r\n"
        "Later=1\r\n"
        "[Empty]\r\n";
    for (IniDialect dialect : {IniDialect::Settings, IniDialect::Profile}) {
        IniDocument doc = IniDocument::parse(text, dialect);
        EXPECT_EQ(doc.get("OPTIONS", "RATE"), "115200") << "first of duplicates, any case";
        EXPECT_EQ(doc.get("Options", "Quoted"), "  padded  ");
        EXPECT_EQ(doc.get("Options", "Later"), std::nullopt) << "only the first section counts";
        EXPECT_TRUE(doc.hasSection("Empty"));
        EXPECT_FALSE(doc.hasSection("Missing"));
        EXPECT_EQ(doc.sections(), (std::vector<std::string>{"Options", "Empty"}));
        EXPECT_EQ(doc.serialize(), text) << "unchanged text is written back as read";
    }
    IniDocument lf = IniDocument::parse("[A]\nx=1\n", IniDialect::Profile);
    EXPECT_EQ(lf.get("A", "x"), "1");
    // An added line takes the line end the text already uses, here a bare LF.
    EXPECT_TRUE(lf.set("A", "y", "2"));
    EXPECT_EQ(lf.serialize(), "[A]\nx=1\ny=2\n");

    IniDocument marked = IniDocument::parse("\xEF\xBB\xBF[A]\r\nx=1\r\n", IniDialect::Profile);
    EXPECT_EQ(marked.get("A", "x"), "1") << "a byte-order mark does not hide the first section";
    EXPECT_TRUE(marked.set("A", "x", "2"));
    // The byte-order mark is still at the front after an edit.
    EXPECT_EQ(marked.serialize(), "\xEF\xBB\xBF[A]\r\nx=2\r\n");
}

TEST(IniDocument, EditsKeepCommentsAndLineEnds) {
    IniDocument doc = IniDocument::parse("; keep me\r\n[A]\r\nx=1\r\n; tail of A\r\n\r\n[B]\r\n",
                                         IniDialect::Profile);
    // The new key goes behind the last key of its section, ahead of the trailing comment, and not
    // at the section's end.
    EXPECT_TRUE(doc.set("a", "Y", "2"));
    // Replacing a value keeps the key as the file spells it: x stays lower case although X was
    // asked for.
    EXPECT_TRUE(doc.set("A", "X", "one"));
    // A missing section is appended after a blank line, with the CR LF ends of the rest.
    EXPECT_TRUE(doc.set("C", "z", "3"));
    EXPECT_TRUE(doc.remove("B", "nothing") == false);
    EXPECT_EQ(doc.serialize(),
              "; keep me\r\n[A]\r\nx=one\r\nY=2\r\n; tail of A\r\n\r\n[B]\r\n\r\n[C]\r\nz=3\r\n");
    EXPECT_TRUE(doc.remove("A", "x"));
    EXPECT_FALSE(doc.remove("A", "x"));
    EXPECT_FALSE(doc.remove("Missing", "x"));
    EXPECT_EQ(doc.keys("A"), std::vector<std::string>{"Y"});
}

// These values and keys would be misread if written bare: outer blanks, quotes, line breaks,
// control characters, or a key that looks like a section, a comment or an assignment. All are
// stored in one section, so that a badly written line could also disturb its neighbours.
TEST(IniDocument, SettingsValuesComeBackExactly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "115200"},       {"empty", ""},
        {"lead", "  leading"},     {"trail", "trailing\t"},
        {"lines", "one\ntwo\r\n"}, {"quote", "\"quoted\""},
        {"slashes", "C:\\x\\\"y"}, {"equals", "a=b=c"},
        {"control", "\x01\x7f"},   {"  key with blanks ", "v"},
        {"key=with=equals", "v"},  {"[bracket", "v"},
        {";semicolon", "v"},       {"\"quote", "v"},
        {"multi\nline key", "v"},  {"utf8", "Gr\xc3\xbc\xc3\x9f"},
    };
    IniDocument doc(IniDialect::Settings);
    for (const auto& [key, value] : cases)
        ASSERT_TRUE(doc.set("Section \\ sub", key, value)) << key;
    IniDocument back = IniDocument::parse(doc.serialize(), IniDialect::Settings);
    for (const auto& [key, value] : cases) EXPECT_EQ(back.get("Section \\ sub", key), value) << key;
    // An equal count shows that no key was split in two or merged with another.
    EXPECT_EQ(back.keys("Section \\ sub").size(), cases.size());
}

// The dialects differ in what they can escape. Settings takes keys with an equals sign and values
// with line breaks, as the test above shows, while Profile refuses both. Section names with a
// closing bracket or a line break and empty keys are refused by Settings too.
TEST(IniDocument, RefusesWhatALineCannotCarry) {
    struct Case {
        IniDialect dialect;
        std::string section, key, value;
    };
    const std::vector<Case> cases = {
        {IniDialect::Settings, "a]b", "k", "v"}, {IniDialect::Settings, "a\nb", "k", "v"},
        {IniDialect::Settings, "  ", "k", "v"},  {IniDialect::Settings, "S", "", "v"},
        {IniDialect::Profile, "S", "k=x", "v"},  {IniDialect::Profile, "S", "k", "two\nlines"},
        {IniDialect::Profile, "S", "[k", "v"},   {IniDialect::Profile, "S", "", "v"},
    };
    for (const Case& c : cases) {
        IniDocument doc(c.dialect);
        EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(doc.serialize(), "") << "a refused change leaves nothing behind";
    }
}

TEST(SettingsFolder, ComesFromTheEnvironment) {
    scratchFolder();
    struct Case {
        const char* own;
        const char* xdg;
        const char* home;
        std::string folder;
    };
    // The program's own variable wins and is used as it stands; the other two get a subfolder. In
    // the third case the empty value counts as unset and the relative XDG path is passed over,
    // which leaves HOME.
    const std::vector<Case> cases = {
        {"/x/own", "/x/xdg", "/x/home", "/x/own"},
        {nullptr, "/x/xdg", "/x/home", "/x/xdg/orvane/registry"},
        {"", "relative", "/x/home", "/x/home/.config/orvane/registry"},
        {nullptr, nullptr, "/x/home", "/x/home/.config/orvane/registry"},
    };
    // Copies the value, since later setenv calls may invalidate what getenv returned, and keeps
    // "unset" apart from "empty" so that the state can be restored exactly.
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto put = [](const char* name, const char* value) {
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    const auto own = saved("ORVANE_CONFIG_HOME"), xdg = saved("XDG_CONFIG_HOME"),
               home = saved("HOME");
    for (const Case& c : cases) {
        put("ORVANE_CONFIG_HOME", c.own);
        put("XDG_CONFIG_HOME", c.xdg);
        put("HOME", c.home);
        // These folders do not exist; the path is worked out from the variables alone.
        EXPECT_EQ(platform::settingsFolder(), c.folder);
        EXPECT_EQ(platform::profileFilePath("WIN.INI"), c.folder + "/WIN.INI");
    }
    put("ORVANE_CONFIG_HOME", own ? own->c_str() : nullptr);
    put("XDG_CONFIG_HOME", xdg ? xdg->c_str() : nullptr);
    put("HOME", home ? home->c_str() : nullptr);
    // An absolute profile name is not moved into the settings folder.
    EXPECT_EQ(platform::profileFilePath("/abs/Lomax.INI"), "/abs/Lomax.INI");
}

TEST(SettingsFolder, RootPathsMapToFiles) {
    std::string folder = scratchFolder();
    EXPECT_EQ(platform::settingsFileForRoot(kRoot),
              folder + "/Software/Tarnwick Inc/Tarnwick Debugger.ini");
    // A forward slash separates levels just as a backslash does.
    EXPECT_EQ(platform::settingsFileForRoot("Software/Glimmer"), folder + "/Software/Glimmer.ini");
    // Refused are an empty root, empty parts (doubled or trailing separators), the dot names,
    // which could lead out of the settings folder, and control characters.
    for (const char* bad : {"", "Software\\\\Twice", "Software\\..\\x", ".", "a\\", "x\ny"}) {
        std::string error;
        EXPECT_EQ(platform::settingsFileForRoot(bad, &error), std::nullopt) << bad;
        EXPECT_NE(error.find("Invalid settings root"), std::string::npos);
    }
}

TEST(SettingsStore, StoresAndReadsBack) {
    std::string folder = scratchFolder();
    IniStore store = debuggerStore();
    EXPECT_EQ(store.get("Options", "COM Port"), std::nullopt) << "no file yet";
    EXPECT_FALSE(store.hasSection("Options"));
    EXPECT_TRUE(store.set("Options", "COM Port", "3"));
    EXPECT_TRUE(store.addSection("Colors"));
    EXPECT_TRUE(store.hasSection("colors"));
    EXPECT_FALSE(store.remove("Colors", "Missing"));
    // Removing from a section that does not exist reports false.
    EXPECT_FALSE(store.remove("Nowhere", "COM Port"));
    EXPECT_EQ(debuggerStore().get("options", "com port"), "3");

    // Another store on the same file, created later, sees the same text; so does the file.
    std::string path = store.path();
    // A new file gets LF line ends and a blank line between sections, and an added section without
    // keys is kept as a bare header.
    EXPECT_EQ(readFile(path), "[Options]\nCOM Port=3\n\n[Colors]\n");
    EXPECT_TRUE(store.remove("Options", "COM Port"));
    EXPECT_EQ(IniStore(path, IniDialect::Settings).get("Options", "COM Port"), std::nullopt);
    // Writing goes through a temporary file beside the target, which must be gone once the write
    // is done.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The settings are readable and writable for their owner only, mode 0600.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(SettingsStore, ReportsAFolderThatCannotBeMade) {
    std::string folder = scratchFolder();
    // The root needs a folder named Software, and a plain file of that name makes creating it
    // impossible.
    writeFile(folder + "/Software", "a file where a folder should be");
    IniStore store = debuggerStore();
    std::string error;
    EXPECT_FALSE(store.ensureFolder(&error));
    EXPECT_NE(error.find("Software"), std::string::npos) << error;
    EXPECT_EQ(platform::openSettingsRoot(kRoot, &error), std::nullopt);
    EXPECT_NE(error.find("Cannot use the folder"), std::string::npos) << error;
    // The doubled separator makes the name itself invalid, so the message differs from that of a
    // folder that cannot be used.
    EXPECT_EQ(platform::openSettingsRoot("Bad\\\\Root", &error), std::nullopt);
    EXPECT_NE(error.find("Invalid settings root"), std::string::npos) << error;
    // Opening a valid root creates its folder at once, before anything is stored.
    ASSERT_NE(platform::openSettingsRoot("Elsewhere\\Root"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/Elsewhere"));
    // A write that cannot succeed reports false, and the value must not seem stored when read
    // back.
    EXPECT_FALSE(store.set("Options", "x", "1"));
    EXPECT_EQ(store.get("Options", "x"), std::nullopt);
}

TEST(SettingsStore, ReadsSeeWritesOfOtherProcesses) {
    scratchFolder();
    // The same store object is used throughout, so each later read has to notice that the file
    // changed behind its back.
    IniStore store = debuggerStore();
    ASSERT_TRUE(store.set("Options", "Rate", "9600"));
    ASSERT_EQ(store.get("Options", "Rate"), "9600");
    // Same length, so only the file's identity tells the change.
    ASSERT_EQ(inChild([] { return debuggerStore().set("Options", "Rate", "1920") ? 0 : 1; }), 0);
    EXPECT_EQ(store.get("Options", "Rate"), "1920");
    // A hand edit in place (same inode) is seen too.
    writeFile(store.path(), "[Options]\nRate=57600\n");
    EXPECT_EQ(store.get("Options", "Rate"), "57600");
    // With the file gone, the last known value must not be answered from memory.
    std::filesystem::remove(store.path());
    EXPECT_EQ(store.get("Options", "Rate"), std::nullopt);
}

// Two processes with three threads each add 50 keys of their own to one section. Each update
// reads, changes and rewrites the whole file, so without a lock that works between threads as well
// as processes, a writer would overwrite keys that another had just added.
TEST(SettingsStore, ConcurrentWritersLoseNothing) {
    scratchFolder();
    constexpr int kWrites = 50;
    constexpr int kThreads = 3;
    auto writeKeys = [](const std::string& prefix) {
        IniStore store = debuggerStore();
        for (int i = 0; i < kWrites; ++i) {
            std::string key = prefix + std::to_string(i), value = std::to_string(i), error;
            // The key is set in the document that update passes in, not in a copy read earlier, so
            // keys added by others in the meantime are kept.
            if (!store.update([&](IniDocument& doc) { return doc.set("Shared", key, value); },
                              &error)) {
                ADD_FAILURE() << key << ": " << error;
                return false;
            }
        }
        return true;
    };
    // The fork comes before the parent starts its threads: a child gets only the calling thread,
    // and a lock held by another would stay locked in it forever.
    pid_t child = fork();
    if (child == 0) {
        bool ok = true;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t] { ok = writeKeys("child" + std::to_string(t) + ".") && ok; });
        for (auto& thread : threads) thread.join();
        _exit(ok ? 0 : 1);
    }
    std::vector<std::thread> threads;
    // One flag per thread, so that no two threads write the same variable.
    bool ok[kThreads] = {};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { ok[t] = writeKeys("parent" + std::to_string(t) + "."); });
    for (auto& thread : threads) thread.join();
    int status = 0;
    waitpid(child, &status, 0);
    // Failures recorded in the child stay in its own memory, so its exit status is the only sign
    // of them here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (bool each : ok) EXPECT_TRUE(each);

    IniDocument doc;
    ASSERT_TRUE(debuggerStore().read(doc));
    // 2 processes times 3 threads times 50 writes make 300 keys.
    EXPECT_EQ(doc.keys("Shared").size(), 2u * kThreads * kWrites);
    for (const char* side : {"child", "parent"})
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kWrites; ++i)
                ASSERT_EQ(doc.get("Shared", side + std::to_string(t) + "." + std::to_string(i)),
                          std::to_string(i));
}

TEST(SettingsStore, ReadersNeverSeeAHalfWrittenFile) {
    scratchFolder();
    // Written before the fork so that even the earliest read finds a count; one key and a count of
    // 0 satisfy the check in the loop.
    ASSERT_TRUE(debuggerStore().set("Grow", "count", "0"));
    // The child grows the section one key per write and keeps "count" equal to the key count;
    // every text a reader sees must agree with itself.
    pid_t child = fork();
    if (child == 0) {
        IniStore store = debuggerStore();
        // The padding lets the file grow to about 60 KB, which gives a read more chance to fall
        // into an unfinished write.
        std::string padding(500, 'x');
        for (int i = 1; i <= 120; ++i) {
            // Both keys change in a single update; in two separate ones a reader could rightly see
            // the new key with the old count.
            bool ok = store.update([&](IniDocument& doc) {
                return doc.set("Grow", "key" + std::to_string(i), padding) &&
                       doc.set("Grow", "count", std::to_string(i));
            });
            if (!ok) _exit(1);
        }
        _exit(0);
    }
    IniStore store = debuggerStore();
    int reads = 0;
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs. The call that finds it ended also
    // fills status, so it must not be waited for again.
    while (waitpid(child, &status, WNOHANG) == 0) {
        IniDocument doc;
        ASSERT_TRUE(store.read(doc));
        auto count = doc.get("Grow", "count");
        ASSERT_TRUE(count.has_value());
        // The count key itself is the extra one: after step 5 there are key1 to key5 and count, 6
        // keys for a count of 5.
        ASSERT_EQ(doc.keys("Grow").size(), static_cast<size_t>(std::stoi(*count)) + 1);
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(store.get("Grow", "count"), "120");
    // Without at least one read during the writes, the loop would have proved nothing.
    EXPECT_GT(reads, 0);
}

TEST(SettingsStore, CrashBeforeRenameKeepsTheOldFile) {
    scratchFolder();
    IniStore store = debuggerStore();
    ASSERT_TRUE(store.set("Options", "Kept", "old"));
    std::string before = readFile(store.path());

    int status = inChild([] {
        // The hook ends the child when the new text is ready but not yet renamed over the old
        // file. It is set after the fork and so exists only in the child; the parent's later write
        // is not affected.
        platform::testing::setBeforeRenameHook([](const char*) { _exit(42); });
        debuggerStore().set("Options", "Kept", "new text that never lands");
        // Reached only if the hook did not run, which the check for status 42 then reveals.
        return 0;
    });
    ASSERT_EQ(status, 42) << "the child must die inside the write";
    EXPECT_EQ(readFile(store.path()), before);
    // Asked once through the store that wrote the value and once through a new one, so neither
    // remembered nor freshly read text may show the lost write.
    EXPECT_EQ(store.get("Options", "Kept"), "old");
    EXPECT_EQ(IniStore(store.path(), IniDialect::Settings).get("Options", "Kept"), "old");

    // The lock died with the child: the next write goes through and clears the leftover.
    EXPECT_TRUE(std::filesystem::exists(store.path() + ".tmp"));
    EXPECT_TRUE(store.set("Options", "Kept", "newer"));
    EXPECT_EQ(debuggerStore().get("Options", "Kept"), "newer");
    EXPECT_FALSE(std::filesystem::exists(store.path() + ".tmp"));
}

TEST(ProfileFile, WinIniLivesInTheSettingsFolder) {
    std::string folder = scratchFolder();
    // With no file yet, the caller's default is returned.
    EXPECT_EQ(platform::getProfileString("Settings", "Font", "Courier", "WIN.INI"), "Courier");
    EXPECT_TRUE(platform::writeProfileString("Settings", "Font", "Mono", "WIN.INI"));
    EXPECT_EQ(readFile(folder + "/WIN.INI"), "[Settings]\nFont=Mono\n");
    // The profile format has no escape for a line break, so the write is refused and the stored
    // font stays, as the next read shows.
    EXPECT_FALSE(platform::writeProfileString("Settings", "Font", "two\nlines", "WIN.INI"));
    EXPECT_EQ(platform::getProfileString("settings", "font", "", "WIN.INI"), "Mono");

    // A file written elsewhere with CR LF and quotes, as a hand-edited file may be.
    std::string lomax = folder + "/other/Lomax.INI";
    std::filesystem::create_directories(folder + "/other");
    // One value is in double quotes with blanks around it, the other in single quotes; reading
    // strips both kinds.
    writeFile(lomax, "[Lomax]\r\nOutput = \"/tmp/out dir\" \r\nInput='x'\r\n");
    EXPECT_EQ(platform::getProfileString("Lomax", "Output", "", lomax), "/tmp/out dir");
    EXPECT_EQ(platform::getProfileString("Lomax", "Input", "", lomax), "x");
    EXPECT_TRUE(platform::writeProfileString("Lomax", "Input", "y", lomax));
    // Only the changed line is rewritten, without its old quotes. The line above it keeps its
    // spacing, quotes and trailing blank byte for byte.
    EXPECT_EQ(readFile(lomax), "[Lomax]\r\nOutput = \"/tmp/out dir\" \r\nInput=y\r\n");

    // A profile file that is a link to another is written through the link.
    std::string link = folder + "/Linked.INI";
    std::filesystem::create_symlink(lomax, link);
    EXPECT_TRUE(platform::writeProfileString("Lomax", "Input", "z", link));
    // Renaming a new file over the link's own name would replace the link and leave the target
    // with the old value; this check and the next rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(platform::getProfileString("Lomax", "Input", "", lomax), "z");
}
