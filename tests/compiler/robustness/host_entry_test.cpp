// The host entry with damaged command lines, option files, MAKE files and sources. A run that
// loops is cut off by the message callback, so such a fault fails its case instead of hanging.
#include "tests/support/tool_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct RunawayRun {};

constexpr std::size_t MessageLimit = 2000;

struct Message {
  int severity;
  int number;
};

std::vector<Message>* recorded = nullptr;

int record(int severity, int number, const char*, int, const char*, int) {
  recorded->push_back({severity, number});
  // The entry catches everything, so this ends a run that would never end by itself.
  if (recorded->size() > MessageLimit) throw RunawayRun{};
  return 0;
}

void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string printable(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s.substr(0, 300)) {
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
  }
  return out;
}

class CompilerHostEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.loaded()) << host_.loadError();
    entry_ = host_.entry<HostEntry>("pelcorrabbitx");
    ASSERT_NE(entry_, nullptr);
  }

  // The run must end on its own, with fewer messages than the limit.
  int run(const std::string& commandLine) {
    messages.clear();
    recorded = &messages;
    const int result = entry_(commandLine.c_str(), record);
    recorded = nullptr;
    EXPECT_LE(messages.size(), MessageLimit) << "runaway run for: " << printable(commandLine);
    return result;
  }
  int count(int number) const {
    int n = 0;
    for (const Message& m : messages) n += m.number == number;
    return n;
  }

  std::vector<Message> messages;

 private:
  test_support::ToolHost host_{"libPelcorRabbit.so"};
  HostEntry entry_ = nullptr;
};

}  // namespace

// Line ends and end-of-file marks inside a command line separate words like blanks.
TEST_F(CompilerHostEntry, LineEndsInTheCommandLineSeparateWords) {
  struct Case {
    const char* commandLine;
    int missingSources;
  };
  const Case cases[] = {
      {"a.c\nb.c", 2},        {"a.c\r\nb.c\r\n", 2}, {"\n\n-P\na.c", 1},  {"a.c\x1a", 1},
      {"'a.c\nb.c", 2},       {"-P\r", 0},           {"\r\n", 0},         {"a.c,\nb.c", 2},
  };
  for (const Case& c : cases) {
    const int result = run(c.commandLine);
    EXPECT_EQ(count(1004), c.missingSources) << printable(c.commandLine);
    EXPECT_EQ(result, c.missingSources ? 0xFFFF : result) << printable(c.commandLine);
  }
}

// Nesting a line can hold without limit is cut off with a diagnostic, before the stack runs out.
TEST_F(CompilerHostEntry, DeeplyNestedConditionExpressionsAreRefused) {
  const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
  std::string negations;
  for (int i = 0; i < 20000; ++i) negations += "- ";
  std::string chain;
  for (int i = 0; i < 10000; ++i) chain += "1?";
  chain += "1";
  for (int i = 0; i < 10000; ++i) chain += ":1";
  struct Case {
    std::string condition;
    int error;
  };
  const Case cases[] = {{deep, 510}, {negations + "1", 510}, {chain, 510},
                        {std::string(200, '(') + "2" + std::string(200, ')') + " == 2", 0}};
  for (const Case& c : cases) {
    write("deep.c", "#if " + c.condition + "\nint x;\n#endif\n");
    run("-P deep.c");
    EXPECT_EQ(count(510), c.error ? 1 : 0) << c.condition.substr(0, 40);
  }
}
