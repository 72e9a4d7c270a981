// The command line: help, and exit code 2 with one line for a command line that cannot run.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "publish_runner.h"
#include "test_files.h"

namespace tomeferry::testing {
namespace {

// Covers the long and short help flags. Each must exit 0, write nothing to standard error, and put
// the usage line at the very start of standard output. The verify case shows that --help is
// honoured even alongside an address.
TEST(Usage, HelpForTheToolAndEachCommand) {
  struct Case {
    std::vector<std::string> args;
    const char* begins;
  };
  for (const Case& c : {Case{{"--help"}, "Usage: tomeferry-publish COMMAND"},
                        Case{{"check", "--help"}, "Usage: tomeferry-publish check"},
                        Case{{"pack", "-h"}, "Usage: tomeferry-publish pack"},
                        Case{{"verify", "http://x/", "--help"}, "Usage: tomeferry-publish verify"},
                        Case{{"build", "--help"}, "Usage: tomeferry-publish build"},
                        Case{{"diff", "--help"}, "Usage: tomeferry-publish diff"}}) {
    const PublishRun run = runPublish(c.args);
    EXPECT_EQ(run.exitCode, 0) << c.begins;
    EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
}

// Each refused command line must exit 2, write nothing to standard output, and write exactly one
// standard-error line starting with the program's prefix. Because the line count is an ASSERT, a
// failure there stops the whole test, and later cases go unchecked.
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
      {"build"},
      {"build", "books.tsv"},
      {"build", "books.tsv", "-o"},
      {"build", "books.tsv", "-o", ""},
      {"build", "books.tsv", "-o", "x.mdb", "--format", "xls"},
      {"verify", "http://127.0.0.1:9/", "--recorded", "4.0"},
      {"verify", "http://127.0.0.1:9/", "--recorded", "4.0", "1", "--recorded", "4.0", "1"},
      // An empty path names no file: pack -o "" would write into the root.
      {"check", ""},
      {"verify", ""},
      {"pack", "", "--catalogue-version", "1", "--package-url", "http://example.org/c.pkg", "--program-version", "1",
       "--program-url", "http://example.org/", "-o", "/tmp/tomeferry-publish-test-site"},
      {"pack", "/tmp/tomeferry-publish-test-none.mdb", "--catalogue-version", "1", "--package-url",
       "http://example.org/c.pkg", "--program-version", "1", "--program-url", "http://example.org/", "-o", ""},
      {"pack", "/tmp/tomeferry-publish-test-none.mdb", "--catalogue-version", "1", "--package-url",
       "http://example.org/c.pkg", "--program-version", "1", "--program-url", "http://example.org/", "--output="},
      {"diff"},
      {"diff", "a.mdb"},
      {"diff", "a.mdb", "b.mdb", "c.mdb"},
      {"diff", "", "b.mdb"},
      {"diff", "--against", "http://127.0.0.1:9/n.html"},
      {"diff", "--against", "http://127.0.0.1:9/n.html", "a.mdb", "b.mdb"},
      {"diff", "--against", "", "b.mdb"},
      {"diff", "a.mdb", "b.mdb", "--examples", "some"},
      {"diff", "http://127.0.0.1:9/notice.html", "b.mdb"},
      // --allow-shrink has nothing to compare with unless --against names the live page.
      {"pack", "/tmp/tomeferry-publish-test-none.mdb", "--catalogue-version", "1", "--package-url",
       "http://example.org/c.pkg", "--program-version", "1", "--program-url", "http://example.org/", "-o",
       "/tmp/tomeferry-publish-test-site", "--allow-shrink"},
      {"pack", "/tmp/tomeferry-publish-test-none.mdb", "--catalogue-version", "1", "--package-url",
       "http://example.org/c.pkg", "--program-version", "1", "--program-url", "http://example.org/", "-o",
       "/tmp/tomeferry-publish-test-site", "--against", ""},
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

// A script that asked for JSON gets JSON even when its command line is refused.
TEST(Usage, RefusalsAnswerInJsonWhenAsked) {
  // With --json, standard output must still be one JSON object that names the command as the first
  // argument, has ok false and has a non-empty usageError. The toBool(true) default makes a
  // missing "ok" fail the check. The human-readable line on standard error stays exactly one.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check", "--json"},
                                             {"verify", "--json", "--recorded", "1"},
                                             {"pack", "c.mdb", "--json", "-o", "site"},
                                             {"diff", "a.mdb", "--json"}}) {
    const PublishRun run = runPublish(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    const QJsonObject json = run.json();
    EXPECT_EQ(str(json["command"].toString()), args[0]);
    EXPECT_FALSE(json["ok"].toBool(true));
    EXPECT_FALSE(json["usageError"].toString().isEmpty()) << run.out;
    EXPECT_EQ(run.errorLines().size(), 1u) << run.err;
  }
}

TEST(Usage, Version) {
  // The whole output must be exactly the program name, the build's version string and one newline.
  const PublishRun run = runPublish({"--version"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string("tomeferry-publish ") + TOMEFERRY_VERSION + "\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// The manual page tells what --help tells: every option of every command, and the sections a
// reader of a manual looks for.
TEST(Usage, ManualPageCoversEveryOption) {
  const std::string page = readFile(TOMEFERRY_PUBLISH_MAN_PAGE);
  for (const char* section :
       {".SH SYNOPSIS", ".SH COMMANDS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  // Seeded with the top-level options, since only the per-command help texts are scanned below.
  std::set<std::string> options{"--version", "--help"};
  // Matches "--" followed by lowercase letters and inner hyphens, ending in a letter. So
  // "--allow-shrink" is taken whole, and "--output=" yields "--output".
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (const char* command : {"check", "pack", "verify", "build", "diff"}) {
    const std::string help = runPublish({command, "--help"}).out;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
      options.insert(it->str());
  }
  // A floor of 13 distinct options catches help texts that came out empty or unreadable.
  EXPECT_GE(options.size(), 13u);
  const std::size_t from = page.find(".SH OPTIONS");
  // The OPTIONS section runs to the next ".SH". If none follows, find returns npos and substr
  // takes the rest of the page.
  const std::string optionsSection = page.substr(from, page.find(".SH", from + 1) - from);
  for (const std::string& name : options) {
    std::string escaped;
    // Manual-page source writes hyphens as "\-", so "--json" is looked up as "\-\-json".
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(optionsSection.find(escaped), std::string::npos) << name << " is missing from OPTIONS";
  }
  // Each command needs an example in a no-fill block: ".nf" on its own line, followed directly by
  // the command.
  for (const char* example : {"tomeferry-publish check", "tomeferry-publish pack", "tomeferry-publish verify",
                              "tomeferry-publish build", "tomeferry-publish diff"})
    EXPECT_NE(page.find(".nf\n" + std::string(example)), std::string::npos) << example;
}

}  // namespace
}  // namespace tomeferry::testing
