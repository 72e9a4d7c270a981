/*
 * Drives runStartupCheck against a loopback notice page and records every UI and opener call, in
 * order, into one journal. Each run fetches the notice page twice. The catalogue version on the
 * first page decides whether the refresh dialog appears. The program version and address on the
 * second page decide whether the update message is shown and the address opened. The fixture
 * records program 4.0 and catalogue 14, so pages that differ from those values trigger the steps.
 * Other tests cover an empty notice address, and leftovers of an interrupted refresh, which are
 * removed even when the page cannot be fetched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/file_replace.h"
#include "platform/http_client.h"
#include "refresh_fixture.h"
#include "update/startup_check.h"

namespace tomeferry::update {
namespace {

using testing::LoopbackServer;
using testing::noticePage;
using testing::ProgramDir;
using testing::Response;

// Everything the check did, in order.
struct Journal {
  // Each entry is one call rendered as text, so a test can compare the whole sequence, order
  // included, in a single EXPECT_EQ.
  std::vector<std::string> events;
};

class RecordingUi final : public StartupUi {
 public:
  RecordingUi(Journal& journal, LoopbackServer& server) : journal_(journal), server_(server) {}
  void showRefreshDialog() override {
    // Subtracting the baseline places the dialog within the check: "dialog after 1 fetches" means
    // it came between the first and the second request for the notice page.
    const std::size_t fetches = server_.requestCount("/notice.html") - baseline;
    journal_.events.push_back("dialog after " + std::to_string(fetches) + " fetches");
  }
  // run() sets this before each check, so a second run in the same test counts from zero again.
  std::size_t baseline = 0;  // fetches before the check began
  void showInformation(const std::string& text, const std::string& caption) override {
    journal_.events.push_back("message " + text + " | " + caption);
  }

 private:
  Journal& journal_;
  LoopbackServer& server_;
};

// Records each address instead of opening it, so tests can check which addresses reached the
// opener and in what order.
class RecordingOpener final : public platform::Opener {
 public:
  explicit RecordingOpener(Journal& journal) : journal_(journal) {}
  void open(const std::string& address) override { journal_.events.push_back("open " + address); }

 private:
  Journal& journal_;
};

// "检测到软件有更新!" | "信息：" in GBK
const std::string kMessage =
    "message \xBC\xEC\xB2\xE2\xB5\xBD\xC8\xED\xBC\xFE\xD3\xD0\xB8\xFC\xD0\xC2! | \xD0\xC5\xCF\xA2\xA3\xBA";

class StartupCheckTest : public ::testing::Test {
 protected:
  LoopbackServer server;
  ProgramDir program;  // 版本=4.0, 库版本=14
  // The connect and stall limits bound how long a fetch to the closed port can take.
  std::unique_ptr<platform::HttpClient> http = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 1});
  Journal journal;
  RecordingUi ui{journal, server};
  RecordingOpener opener{journal};

  // It is read only when run() builds the context, so a test must change it before calling run.
  bool refreshAllowed = true;

  // Returns the whole journal, not just this run's events, so tests that run twice clear it in
  // between.
  std::vector<std::string> run(const std::string& url) {
    ui.baseline = server.requestCount("/notice.html");
    StartupCheckContext context{*http, opener, ui, url, program.str(), refreshAllowed};
    runStartupCheck(context);
    return journal.events;
  }
  // Successive requests for the notice page get these pages in turn, each wrapped as a successful
  // response.
  std::vector<std::string> runWithPages(std::vector<std::string> pages) {
    std::vector<Response> responses;
    for (auto& p : pages) responses.push_back(Response::ok(std::move(p)));
    server.serveInTurn("/notice.html", std::move(responses));
    return run(server.url("/notice.html"));
  }
  // The package address is fixed here, and no test in this file inspects it.
  std::string page(const std::string& program, const std::string& address, const std::string& catalogue) {
    return noticePage(program, address, catalogue, "http://example.org/p.bin");
  }
};

using Events = std::vector<std::string>;

TEST_F(StartupCheckTest, SameVersionsDoNothingButFetchTwice) {
  // No events are recorded, yet two requests are still made: both steps fetch even when nothing
  // differs.
  EXPECT_EQ(runWithPages({page("4.0", "http://example.org/get", "14")}), Events{});
  EXPECT_EQ(server.requestCount("/notice.html"), 2u);
}

TEST_F(StartupCheckTest, OnlyTheCatalogueDiffers) {
  // Catalogue 15 differs from the recorded 14, so the dialog comes after the first fetch; program
  // 4.0 matches, so no message follows.
  EXPECT_EQ(runWithPages({page("4.0", "http://example.org/get", "15")}), Events{"dialog after 1 fetches"});
  EXPECT_EQ(server.requestCount("/notice.html"), 2u);
}

TEST_F(StartupCheckTest, BothDiffer) {
  // The dialog always precedes the message, and the message precedes the open.
  EXPECT_EQ(runWithPages({page("4.1", "http://example.org/get", "15")}),
            (Events{"dialog after 1 fetches", kMessage, "open http://example.org/get"}));
  EXPECT_EQ(server.requestCount("/notice.html"), 2u);
}

// The installed catalogue cannot be written: no dialog and no clean-up there, but the program
// version still counts.
TEST_F(StartupCheckTest, WithoutRefreshOnlyTheProgramVersionCounts) {
  refreshAllowed = false;
  // This leftover must survive, because clean-up only happens when a refresh is allowed.
  testing::writeFile(program / "data/db1.mdb.tf-new-a1B2c3", "x");
  EXPECT_EQ(runWithPages({page("4.1", "http://example.org/get", "15")}),
            (Events{kMessage, "open http://example.org/get"}));
  EXPECT_EQ(server.requestCount("/notice.html"), 2u);
  EXPECT_EQ(program.strayFiles(), std::vector<std::string>{"db1.mdb.tf-new-a1B2c3"});
}

TEST_F(StartupCheckTest, ALowerProgramVersionCountsAsDifferent) {
  // The comparison is plain inequality, not "newer than": 3.9 is below the recorded 4.0 and still
  // triggers the message.
  EXPECT_EQ(runWithPages({page("3.9", "https://example.org/get", "14")}),
            (Events{kMessage, "open https://example.org/get"}));
}

TEST_F(StartupCheckTest, ALocalFileIsNeverOpened) {
  // The message is still shown, but a file: address never reaches the opener.
  EXPECT_EQ(runWithPages({page("4.1", "file:///etc/passwd", "14")}), Events{kMessage});
}

TEST_F(StartupCheckTest, UnreachablePageDoesNothing) {
  // A failed connection yields no events at all.
  EXPECT_EQ(run("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/n.html"), Events{});
}

TEST_F(StartupCheckTest, ShortPages) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    Events events;
  };
  // Fields are the texts between pairs of "qwer" markers. The catalogue step needs a third field
  // on the first page, and the program step needs both a version and an address on the second. A
  // lone "4.1" therefore triggers nothing, even though it differs from 4.0.
  const std::vector<Case> cases = {
      {"no fields", {"<html>maintenance</html>"}, {}},
      {"one field on both", {"qwer4.1qwer"}, {}},
      {"two fields on the first, none on the second", {"qwer4.0qwer qwerhttp://e/qwer", ""}, {}},
      {"two fields that differ", {"qwer4.1qwer qwerhttp://e/qwer"}, {kMessage, "open http://e/"}},
      {"one field on the second", {page("4.0", "http://e/", "15"), "qwer4.1qwer"}, {"dialog after 1 fetches"}},
      {"three fields", {"qwer4.0qwer qwerhttp://e/qwer qwer15qwer"}, {"dialog after 1 fetches"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing is needed because run returns the accumulated journal; the fetch baseline is reset
    // by run itself.
    journal.events.clear();
    EXPECT_EQ(runWithPages(c.pages), c.events);
  }
}

TEST_F(StartupCheckTest, EmptyFieldEqualsAMissingKey) {
  // The version file exists but lacks the keys, so both readings are empty and equal the empty
  // page fields.
  testing::writeFile(program.ini(), "[other]\r\nx=1\r\n");
  EXPECT_EQ(runWithPages({page("", "http://e/", "")}), Events{});
}

TEST_F(StartupCheckTest, WithoutAVersionFileEverythingDiffers) {
  // With no version file, both recorded versions read as empty, so 4.0 and 14 both count as
  // different.
  std::filesystem::remove(program.ini());
  EXPECT_EQ(runWithPages({page("4.0", "http://e/", "14")}),
            (Events{"dialog after 1 fetches", kMessage, "open http://e/"}));
}

TEST_F(StartupCheckTest, TheProgramStepUsesTheSecondFetchOnly) {
  // The dialog comes from the first page's catalogue, while the message and the opened address
  // come from the second page alone.
  EXPECT_EQ(runWithPages({page("4.0", "http://first/", "15"), page("4.2", "http://second/", "15")}),
            (Events{"dialog after 1 fetches", kMessage, "open http://second/"}));
  journal.events.clear();
  // Program 4.2 on the first page is ignored, because the second page's 4.0 matches the recorded
  // version.
  EXPECT_EQ(runWithPages({page("4.2", "http://first/", "14"), page("4.0", "http://second/", "14")}), Events{});
}

// A build that names no notice page has no start-up check at all: nothing is asked of the
// network, no window comes, and not even a refresh's leftovers are tidied.
TEST_F(StartupCheckTest, WithoutANoticeAddressNothingHappens) {
  // Counts calls on both fetch entry points and then delegates, so a zero count proves that no
  // request of either kind was made.
  class CountingClient final : public platform::HttpClient {
   public:
    explicit CountingClient(platform::HttpClient& real) : real_(real) {}
    std::string fetch(const std::string& url, std::size_t maxBytes) override {
      ++fetches;
      return real_.fetch(url, maxBytes);
    }
    bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink,
                 const std::function<void(std::int64_t)>& onLength) override {
      ++fetches;
      return real_.fetchTo(url, sink, onLength);
    }
    int fetches = 0;

   private:
    platform::HttpClient& real_;
  } counting(*http);
  testing::writeFile(program / "data/db1.mdb.tf-new-a1B2c3", "x");
  // The empty notice address is the only difference from a normal run.
  StartupCheckContext context{counting, opener, ui, "", program.str(), true};
  runStartupCheck(context);
  EXPECT_EQ(counting.fetches, 0);
  EXPECT_EQ(journal.events, Events{});
  EXPECT_EQ(program.strayFiles(), std::vector<std::string>{"db1.mdb.tf-new-a1B2c3"});
}

TEST_F(StartupCheckTest, ItWritesNothing) {
  // Both steps fire here, yet the check itself rewrites neither the version file nor the
  // catalogue.
  runWithPages({page("4.1", "http://e/", "15")});
  EXPECT_EQ(testing::readFile(program.ini()), testing::kOldIni);
  EXPECT_TRUE(testing::readFile(program.catalogue()) == testing::testData("catalogue.mdb"));
}

TEST_F(StartupCheckTest, AKilledRefreshsLeftoversGoAtTheNextStartEvenWithoutNetwork) {
  // What a refresh killed midway left: a part of a package, a version file never renamed.
  testing::writeFile(program / "data/db1.mdb.tf-new-a1B2c3", std::string(256 * 1024, 'x'));
  // The leftover holds the same bytes as the real version file; the final check shows it is
  // deleted, not renamed over ini.ini.
  testing::writeFile(program / "ini.ini.tf-new-Zz9y8x", testing::kOldIni);
  // Files that only look alike, and one another running refresh still writes.
  testing::writeFile(program / "data/db1.mdb.tf-new-short", "x");
  testing::writeFile(program / "data/notes.txt", "x");
  // A live replacement of the catalogue stands for a refresh still writing; its temporary file
  // must survive the clean-up.
  platform::ReplacementFile running(program.catalogue().string());
  ASSERT_TRUE(running.ok());

  // Clean-up happens even though the notice fetch fails.
  EXPECT_EQ(run("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/n.html"), Events{});
  std::vector<std::string> expected = {std::filesystem::path(running.temporaryPath()).filename().string(),
                                       "db1.mdb.tf-new-short", "notes.txt"};
  auto left = program.strayFiles();
  // Both lists are sorted because directory_iterator yields entries in no fixed order.
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_FALSE(std::filesystem::exists(program / "ini.ini.tf-new-Zz9y8x"));
  EXPECT_EQ(testing::readFile(program.ini()), testing::kOldIni);
}

}  // namespace
}  // namespace tomeferry::update
