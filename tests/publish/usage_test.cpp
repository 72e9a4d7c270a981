// The command line: help, and exit code 2 with one line for a command line that cannot run.
#include <gtest/gtest.h>

#include "publish_runner.h"

namespace tomeferry::testing {
namespace {

TEST(Usage, HelpForTheToolAndEachCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* begins;
  };
  for (const Case& c : {Case{{"--help"}, "Usage: tomeferry-publish COMMAND"}, Case{{"check", "--help"}, "Usage: tomeferry-publish check"},
                        Case{{"pack", "-h"}, "Usage: tomeferry-publish pack"},
                        Case{{"verify", "http://x/", "--help"}, "Usage: tomeferry-publish verify"}}) {
    const PublishRun run = runPublish(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.begins;
    EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
}

TEST(Usage, WrongCommandLinesExitWithTwo) {
  const std::vector<std::vector<std::string>> cases{
      {},
      {"publish"},
      {"check"},
      {"check", "a.mdb", "b.mdb"},
      {"check", "a.mdb", "--examples", "many"},
      {"check", "a.mdb", "--examples"},
      {"check", "a.mdb", "--json=yes"},
      {"verify"},
      {"verify", "http://127.0.0.1:9/", "--recorded", "4.0"},
      {"verify", "http://127.0.0.1:9/", "--recorded", "4.0", "1", "--recorded", "4.0", "1"},
  };
  for (const auto& args : cases) {
    const PublishRun run = runPublish(args);
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(run.exitCode, 2) << joined;
    EXPECT_TRUE(run.out.empty()) << joined << run.out;
    ASSERT_EQ(run.errorLines().size(), 1u) << joined << run.err;
    EXPECT_EQ(run.err.rfind("tomeferry-publish: ", 0), 0u) << run.err;
  }
}

}  // namespace
}  // namespace tomeferry::testing
