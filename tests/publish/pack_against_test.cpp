// pack --against: what readers get now, from a loopback notice page, is compared before anything
// is written; a catalogue that would empty readers' lists, or one they would never fetch, is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "loopback_server.h"
#include "publish_fixtures.h"
#include "publish_runner.h"

namespace tomeferry::testing {
namespace {

namespace fs = std::filesystem;

// catalogue.mdb without its first `deleted` books, as Access leaves them deleted.
template <std::size_t deleted>
std::string catalogueWithout() {
  // Deletes `deleted` rows on page 24 of the fixture, as Access marks deleted rows. If fewer were
  // found, the fixture's layout has moved, and the test reports that instead of testing a wrong
  // share.
  std::string bytes = catalogueBytes();
  if (deleteRows(bytes, 24, deleted) != deleted)
    ADD_FAILURE() << "catalogue.mdb no longer holds its rows on the page expected";
  return bytes;
}

// How the loopback site answers: fully, not at all, without the package, or with a short notice
// page.
enum class Live { Served, Unreachable, PackageMissing, TooFewFields };

struct AgainstCase {
  const char* name;
  Live live;
  // Called only for Served, so the other cases leave it null.
  std::function<std::string()> liveCatalogue;
  std::function<std::string()> catalogue;  // the one packed
  // The version pack is given. When it equals the live 20261212 while any row differs, the result
  // is FILE:version-unchanged.
  const char* version;                     // the live one is "20261212"
  bool allowShrink;
  int exitCode;
  std::vector<std::string> errors;  // "FILE:kind" or "URL:kind"
  // Worked shares from the table: 24 of 26 is 92.3 % and passes, 5 of 26 is 19.2 % and is refused.
  // With 20 live rows, 18 is exactly 90 % and passes, while 17 is 85 % and fails.
  int liveBooks = 0;                // as the comparison counts them, when the live package is served
};

void PrintTo(const AgainstCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const AgainstCase kAgainstCases[] = {
    {"grows", Live::Served, newCatalogueBytes, catalogueBytes, "20261213", false, 0, {}, 5},
    {"keeps_more_than_90_percent", Live::Served, catalogueBytes, editedCatalogueBytes, "20261213", false, 0, {}, 26},
    {"shrinks_below_90_percent", Live::Served, catalogueBytes, newCatalogueBytes, "20261213", false, 1,
     {"FILE:catalogue-shrinks"}, 26},
    {"allow_shrink", Live::Served, catalogueBytes, newCatalogueBytes, "20261213", true, 0, {}, 26},
    {"same_version_books_differ", Live::Served, newCatalogueBytes, catalogueBytes, "20261212", false, 1,
     {"FILE:version-unchanged"}, 5},
    {"same_version_a_later_row_differs", Live::Served, catalogueBytes, laterRowChanged, "20261212", false, 1,
     {"FILE:version-unchanged"}, 26},
    {"same_version_same_rows", Live::Served, catalogueBytes, catalogueBytes, "20261212", false, 0, {}, 26},
    {"same_version_and_shrinks", Live::Served, catalogueBytes, newCatalogueBytes, "20261212", false, 1,
     {"FILE:catalogue-shrinks", "FILE:version-unchanged"}, 26},
    {"allow_shrink_allows_no_same_version", Live::Served, catalogueBytes, newCatalogueBytes, "20261212", true, 1,
     {"FILE:version-unchanged"}, 26},
    // The share is of rows, as check and verify count books: 18 of 20 is 90 %, 17 is less.
    {"exactly_90_percent", Live::Served, catalogueWithout<6>, catalogueWithout<8>, "20261213", false, 0, {}, 20},
    {"just_below_90_percent", Live::Served, catalogueWithout<6>, catalogueWithout<9>, "20261213", false, 1,
     {"FILE:catalogue-shrinks"}, 20},
    {"notice_unreachable", Live::Unreachable, nullptr, catalogueBytes, "20261213", false, 1, {"URL:page-unavailable"}},
    {"package_missing", Live::PackageMissing, nullptr, catalogueBytes, "20261213", false, 1, {"URL:package-refused"}},
    {"too_few_fields", Live::TooFewFields, nullptr, catalogueBytes, "20261213", false, 1, {"URL:too-few-fields"}},
};

// The live site: its notice page names catalogue 20261212 in /tf/cat.pkg.
std::string serveLive(LoopbackServer& server, const AgainstCase& c) {
  // The live page always names version 20261212, whatever the case packs.
  const std::string page = "qwer4.0qwer qwerhttp://example.org/tf/qwer qwer20261212qwer qwer" + server.url("/tf/cat.pkg") + "qwer";
  switch (c.live) {
    case Live::Served:
      server.serve("/tf/notice.html", Response::ok(page));
      server.serve("/tf/cat.pkg", Response::ok("header" + kSeparator + c.liveCatalogue() + kSeparator));
      break;
    case Live::PackageMissing: {
      server.serve("/tf/notice.html", Response::ok(page));
      Response missing = Response::ok("<html>Not Found</html>");
      missing.status = 404;
      server.serve("/tf/cat.pkg", missing);
      break;
    }
    // Two fields only, the catalogue version and nothing after it.
    case Live::TooFewFields: server.serve("/tf/notice.html", Response::ok("qwer4.0qwer qwer20261212qwer")); break;
    case Live::Unreachable:
      // Returns early without serving anything, since no fetch can reach this port.
      return "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/tf/notice.html";
  }
  return server.url("/tf/notice.html");
}

// Fixed program and package fields, so only the catalogue, the version and the notice URL vary.
std::vector<std::string> packAgainst(const std::string& catalogue, const fs::path& site, const std::string& version,
                                     const std::string& notice) {
  return {"pack", catalogue, "--catalogue-version", version, "--package-url", "http://example.org/tf/cat.pkg",
          "--program-version", "4.0", "--program-url", "http://example.org/tf/", "-o", site.string(), "--against", notice};
}
// clang-format on

class PackAgainst : public ::testing::TestWithParam<AgainstCase> {};

TEST_P(PackAgainst, RefusesWhatWouldHurtReaders) {
  const AgainstCase& c = GetParam();
  TempDir dir;
  const std::string catalogue = dir.file("catalogue.mdb");
  writeFile(catalogue, c.catalogue());
  const fs::path site = dir / "site";
  LoopbackServer server;
  const std::string notice = serveLive(server, c);
  std::vector<std::string> args = packAgainst(catalogue, site, c.version, notice);
  // JSON output is needed to read the live book count below.
  args.push_back("--json");
  if (c.allowShrink) args.push_back("--allow-shrink");
  const PublishRun run = runPublish(args);
  ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;

  const QJsonObject json = run.json();
  EXPECT_EQ(json["ok"].toBool(), c.exitCode == 0);
  // Each error line on stderr has one entry in the JSON errors array.
  ASSERT_EQ(run.errorLines().size(), static_cast<std::size_t>(json["errors"].toArray().size())) << run.err;
  EXPECT_EQ(run.errorsNaming({{"FILE", catalogue}, {"URL", notice}}), c.errors);
  // Refused: nothing at all is written, not even the folder.
  EXPECT_EQ(fs::exists(site / "cat.pkg") && fs::exists(site / "notice.html"), c.exitCode == 0);
  if (c.exitCode != 0) {
    // The folder itself is absent too, so the comparison runs before anything is created.
    EXPECT_FALSE(fs::exists(site));
  }
  if (c.live == Live::Served) {
    // Counted from the live package as the comparison reads it, for example 20 for
    // catalogueWithout<6>.
    EXPECT_EQ(json["against"]["before"]["books"].toInt(), c.liveBooks);
    EXPECT_EQ(str(json["against"]["before"]["catalogueVersion"].toString()), "20261212");
  }
}

INSTANTIATE_TEST_SUITE_P(LiveSites, PackAgainst, ::testing::ValuesIn(kAgainstCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal gives the figures, on the terminal as in the error line.
TEST(PackAgainstText, GivesTheFigures) {
  TempDir dir;
  writeFile(dir / "catalogue.mdb", newCatalogueBytes());
  LoopbackServer server;
  // catalogue is null because serveLive reads only liveCatalogue. The packed file was written
  // above.
  const AgainstCase live{"", Live::Served, catalogueBytes, nullptr, "", false, 0, {}};
  const std::string notice = serveLive(server, live);
  // Without --json, so the refusal appears as the text report plus one error line.
  const PublishRun run = runPublish(packAgainst(dir.file("catalogue.mdb"), dir / "site", "20261213", notice));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("5 books, 19.2 % of the 26 before"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("3 added, 23 removed, 1 changed, 1 the same"), std::string::npos) << run.out;
  ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
  // The error line repeats the report's figures: 5 of 26 is 19.2 %.
  EXPECT_NE(run.err.find("holds 5 books, 19.2 % of the 26 readers have now"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--allow-shrink"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tomeferry::testing
