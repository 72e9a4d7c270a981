// diff: two real catalogues, or one against what a loopback notice page gives readers, compared
// book by book; a pair listed twice is its first row, as a reader's download takes it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "loopback_server.h"
#include "publish_fixtures.h"
#include "publish_runner.h"

namespace tomeferry::testing {
namespace {

// Builds the notice page a reader fetches. It has four fields: program version, program URL,
// catalogue version and package URL, the order pack_test reads back through update::noticeFields.
// Only the last two vary here.
std::string noticePage(const std::string& version, const std::string& packageUrl) {
  return "<html><body>qwer4.0qwer qwerhttp://example.org/tf/qwer qwer" + version + "qwer qwer" + packageUrl +
         "qwer</body></html>";
}

// A notice page at /tf/notice.html naming catalogue `version`, carried by /tf/cat.pkg.
void serveLive(LoopbackServer& server, const std::string& version, const std::string& catalogue) {
  // The package address comes from server.url, so it names this loopback server's own port. The
  // notice and the package must therefore be served by the same server.
  server.serve("/tf/notice.html", Response::ok(noticePage(version, server.url("/tf/cat.pkg"))));
  // The package is a header piece and the catalogue, each followed by kSeparator. This is the
  // layout pack writes and splitPackage cuts into two pieces.
  server.serve("/tf/cat.pkg", Response::ok("header" + kSeparator + catalogue + kSeparator));
}

// A catalogue whose download addresses sit in memo columns. The comparison reads those rows by
// queries rather than in its single pass.
std::string memoAddressBytes() { return fixture("catalogue-memo-address.mdb"); }
// Drops the last 4096 bytes of the real catalogue, so the file begins like an Access file but ends
// partway through. It is refused as unreadable both as a file and as a live package.
std::string cutOffBytes() {
  const std::string bytes = catalogueBytes();
  return bytes.substr(0, bytes.size() - 4096);
}
// Tab-separated text with no Access structure. diff must report it as OLD:unreadable rather than
// compare it.
std::string notAccessBytes() { return "书名\t作者\n斗破苍穹\t天蚕土豆\n"; }

// One diff run over two files. A null `before` makes the test write no before.mdb, as in
// missing_and_cut_off.
struct DiffCase {
  const char* name;
  std::function<std::string()> before;  // null: no such file
  std::function<std::string()> after;
  // 0 when both sides were read and 1 when either was not. counts and identical are checked only
  // on 0, so failing cases leave counts empty.
  int exitCode;
  // added, removed, changed, unchanged, pairs on another number of rows
  std::vector<int> counts;
  // Stricter than the counts. a_later_row_of_a_pair_changed has every pair unchanged yet is not
  // identical, because a later row of a repeated pair differs.
  bool identical;
  // "OLD:kind" or "NEW:kind": what could not be read
  std::vector<std::string> errors;
};

// Makes gtest print only the case name instead of dumping the struct with its std::function
// members.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

// Worked numbers for the first case: the 25 old pairs split into 23 removed, 1 changed and 1 the
// same. The 5 new books are 3 added, 1 changed and 1 the same.
const DiffCase kDiffCases[] = {
    {"added_removed_changed", catalogueBytes, newCatalogueBytes, 0, {3, 23, 1, 1, 0}, false, {}},
    {"the_same_rows", catalogueBytes, catalogueBytes, 0, {0, 0, 0, 25, 0}, true, {}},
    // Row 2 of 星辰变 by 我吃西红柿 is gone: its first row is now the old row 3, another size and
    // address. 斗破苍穹 gains a second row at the end: its first row, the book, is unchanged.
    {"duplicates_by_first_row", catalogueBytes, editedCatalogueBytes, 0, {1, 3, 2, 20, 2}, false, {}},
    {"duplicates_by_first_row_reversed", editedCatalogueBytes, catalogueBytes, 0, {3, 1, 2, 20, 2}, false, {}},
    {"a_later_row_of_a_pair_changed", catalogueBytes, laterRowChanged, 0, {0, 0, 0, 25, 0}, false, {}},
    // Memo addresses: the rows are read by queries, not by the one pass.
    {"memo_addresses", catalogueBytes, memoAddressBytes, 0, {0, 0, 24, 1, 0}, false, {}},
    {"empty_before", emptyCatalogue, newCatalogueBytes, 0, {5, 0, 0, 0, 0}, false, {}},
    {"empty_after", newCatalogueBytes, emptyCatalogue, 0, {0, 5, 0, 0, 0}, false, {}},
    {"both_empty", emptyCatalogue, emptyCatalogue, 0, {0, 0, 0, 0, 0}, true, {}},
    {"cut_off", catalogueBytes, cutOffBytes, 1, {}, false, {"NEW:unreadable"}},
    {"not_access", notAccessBytes, catalogueBytes, 1, {}, false, {"OLD:unreadable"}},
    {"missing_and_cut_off", nullptr, cutOffBytes, 1, {}, false, {"OLD:unreadable", "NEW:unreadable"}},
};

// Returns the five figures in DiffCase::counts order. toInt(-1) makes a missing key read as -1, so
// it can never pass for a real zero. "unchanged" is a bare number, while the other four are
// objects holding a count.
std::vector<int> countsOf(const QJsonObject& json) {
  return {json["added"]["count"].toInt(-1), json["removed"]["count"].toInt(-1), json["changed"]["count"].toInt(-1),
          json["unchanged"].toInt(-1), json["rowsChanged"]["count"].toInt(-1)};
}

class Diff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(Diff, ComparesBooksAsReadersSeeThem) {
  const DiffCase& c = GetParam();
  TempDir dir;
  const std::string before = dir.file("before.mdb"), after = dir.file("after.mdb");
  // Only the sides whose maker is set are written, so a null maker leaves that path absent for
  // diff to report.
  if (c.before) writeFile(before, c.before());
  if (c.after) writeFile(after, c.after());
  const PublishRun run = runPublish({"diff", before, after, "--json"});
  // Stops the case on a wrong exit code and prints both streams, since the later checks assume the
  // expected outcome.
  ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const QJsonObject json = run.json();
  EXPECT_EQ(json["ok"].toBool(), c.exitCode == 0);
  // Error lines are compared as LABEL:kind, with each path here standing for its label, so the
  // expectations hold whatever the temporary folder is called.
  EXPECT_EQ(run.errorsNaming({{"OLD", before}, {"NEW", after}}), c.errors);
  // Failed runs carry no figures. Returning here also keeps c.counts[3] below from indexing an
  // empty vector.
  if (c.exitCode != 0) return;
  EXPECT_EQ(countsOf(json), c.counts);
  EXPECT_EQ(json["identical"].toBool(), c.identical);
  // Any change at all, and only a change, shows.
  const std::vector<int> nothingChanged{0, 0, 0, c.counts[3], 0};
  // Worked case: a_later_row_of_a_pair_changed gives {0, 0, 0, 25, 0}, equal to nothingChanged, so
  // booksDiffer is false even though identical is false.
  EXPECT_EQ(json["booksDiffer"].toBool(), c.counts != nothingChanged);
}

// Test names come from the case names, which therefore use only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogues, Diff, ::testing::ValuesIn(kDiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A pair listed twice is the row a reader's download opens: the first. Its later rows are
// listed too, so they count in their category.
TEST(DiffDuplicates, TheFirstRowIsTheBook) {
  TempDir dir;
  writeFile(dir / "before.mdb", catalogueBytes());
  writeFile(dir / "after.mdb", editedCatalogueBytes());
  // `--examples 9` exceeds every list's length here, so all examples are present and the sizes
  // below are exact.
  const QJsonObject json =
      runPublish({"diff", dir.file("before.mdb"), dir.file("after.mdb"), "--json", "--examples", "9"}).json();

  const QJsonArray changed = json["changed"]["examples"].toArray();
  ASSERT_EQ(changed.size(), 2);
  EXPECT_EQ(str(changed[0]["title"].toString()), "星辰变");
  EXPECT_EQ(str(changed[0]["author"].toString()), "我吃西红柿");
  // Row numbers are counted within each catalogue, so one pair carries its own number on each
  // side.
  EXPECT_EQ(changed[0]["beforeRow"].toInt(), 2);
  EXPECT_EQ(changed[0]["afterRow"].toInt(), 3);
  EXPECT_EQ(str(changed[0]["size"]["before"].toString()), "3.80MB");
  EXPECT_EQ(str(changed[0]["size"]["after"].toString()), "3.81MB");
  EXPECT_EQ(str(changed[0]["address"]["after"].toString()), "http://mirror.example.net/xcb-v2.zip");
  EXPECT_FALSE(changed[0].toObject().contains("category"));
  EXPECT_EQ(str(changed[1]["title"].toString()), "龍族");
  EXPECT_EQ(str(changed[1]["category"]["before"].toString()), "玄幻");
  EXPECT_EQ(str(changed[1]["category"]["after"].toString()), "奇幻");
  EXPECT_FALSE(changed[1].toObject().contains("address"));

  std::vector<std::string> rows;
  for (const QJsonValue& r : json["rowsChanged"]["examples"].toArray())
    rows.push_back(str(r["title"].toString()) + " " + std::to_string(r["before"].toInt()) + "->" +
                   std::to_string(r["after"].toInt()));
  // Each pair whose number of rows differs, as before->after counts. 斗破苍穹 gains a row and 星辰变
  // loses one, giving rowsChanged 2 as in the counts.
  EXPECT_EQ(rows, (std::vector<std::string>{"斗破苍穹 1->2", "星辰变 2->1"}));

  EXPECT_EQ(str(json["added"]["examples"][0]["title"].toString()), "大主宰");
  EXPECT_EQ(json["added"]["examples"][0]["row"].toInt(), 2);
  std::vector<std::string> removed;
  for (const QJsonValue& r : json["removed"]["examples"].toArray()) removed.push_back(str(r["title"].toString()));
  // Removed pairs are listed in their old catalogue order.
  EXPECT_EQ(removed, (std::vector<std::string>{"盘龙", "红楼梦", "围城"}));

  // Rows per category: 玄幻 loses 龍族, 盘龙 and the first 星辰变 row, gains 大主宰 and a second 斗破苍穹.
  std::map<std::string, std::pair<int, int>> categories;
  for (const QJsonValue& c : json["categories"].toArray())
    categories[str(c["name"].toString())] = {c["before"].toInt(), c["after"].toInt()};
  // Includes categories left empty on one side, such as 名著 going from 1 to 0.
  EXPECT_EQ(categories.size(), 16u);
  // 玄幻 has 7 rows, loses 3 and gains 2, giving 6.
  EXPECT_EQ(categories["玄幻"], std::make_pair(7, 6));
  EXPECT_EQ(categories["奇幻"], std::make_pair(1, 2));
  EXPECT_EQ(categories["名著"], std::make_pair(1, 0));
  EXPECT_EQ(json["uncategorised"]["before"].toInt(), 1);
  EXPECT_EQ(json["uncategorised"]["after"].toInt(), 1);
  EXPECT_EQ(json["before"]["books"].toInt(), 26);
  // 26 books but 25 pairs: before already lists one pair twice.
  EXPECT_EQ(json["before"]["pairs"].toInt(), 25);
  EXPECT_EQ(json["after"]["books"].toInt(), 24);
  // The one repeated pair left after the edit is 斗破苍穹's added second row.
  EXPECT_EQ(json["after"]["repeatedPairs"].toInt(), 1);
}

// The text report: the figures, the categories and the examples, one example per line.
TEST(DiffText, SaysWhatChangedForReaders) {
  TempDir dir;
  writeFile(dir / "before.mdb", catalogueBytes());
  writeFile(dir / "after.mdb", newCatalogueBytes());
  // `--examples 2` caps each list at two lines. The other 21 of the 23 removed books collapse into
  // "... and 21 more".
  const PublishRun run = runPublish({"diff", dir.file("before.mdb"), dir.file("after.mdb"), "--examples", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A successful report writes nothing to stderr.
  EXPECT_TRUE(run.err.empty()) << run.err;
  for (const char* line :
       {"5 books, 19.2 % of the 26 before", "3 added, 23 removed, 1 changed, 1 the same", "\n  玄幻 7 -> 3 (-4)\n",
        "\n  剧本 0 -> 0\n",
        "\nAdded (3):\n    row 1 \"大主宰\" by \"天蚕土豆\": \"玄幻\", \"6.01MB\", "
        "\"http://dl.example.com/xuanhuan/dzz.zip\"\n",
        "    ... and 21 more (--examples N shows more)\n",
        "\"斗破苍穹\" by \"天蚕土豆\", row 1 -> 3: 大小 \"5.12MB\" -> \"5.20MB\"; 下载地址 "
        "\"http://dl.example.com/xuanhuan/dpcq.zip\" -> \"http://dl.example.com/xuanhuan/dpcq-2.zip\"\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

// --against: what readers get now, fetched and checked as verify does, in place of OLD.
TEST(DiffAgainst, ComparesWithWhatReadersGetNow) {
  TempDir dir;
  writeFile(dir / "new.mdb", editedCatalogueBytes());
  LoopbackServer server;
  // The live site carries the same catalogue as before.mdb in the first test, so the figures must
  // match duplicates_by_first_row.
  serveLive(server, "20261212", catalogueBytes());
  const PublishRun run =
      runPublish({"diff", "--against", server.url("/tf/notice.html"), dir.file("new.mdb"), "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const QJsonObject json = run.json();
  EXPECT_EQ(countsOf(json), (std::vector<int>{1, 3, 2, 20, 2}));
  // With --against, the "before" side is described by its notice URL and the version read from
  // that page, not by a file path.
  EXPECT_EQ(str(json["before"]["url"].toString()), server.url("/tf/notice.html"));
  EXPECT_EQ(str(json["before"]["catalogueVersion"].toString()), "20261212");
  EXPECT_EQ(json["before"]["books"].toInt(), 26);
  // The package is fetched exactly once, even though it is both checked and compared.
  EXPECT_EQ(server.requestCount("/tf/cat.pkg"), 1u);
}

TEST(DiffAgainst, WhatReadersCannotGetIsAnError) {
  struct Case {
    const char* name;
    // A null serve leaves the server with no routes. The case then uses a closed port instead of
    // this server's URL.
    std::function<void(LoopbackServer&)> serve;  // null: nothing listens
    const char* kind;
    const char* says;
  };
  const Case cases[] = {
      {"unreachable", nullptr, "page-unavailable", "cannot be fetched"},
      {"package_missing",
       [](LoopbackServer& s) {
         s.serve("/tf/notice.html", Response::ok(noticePage("1", s.url("/tf/cat.pkg"))));
         // A 404 with an HTML body must not be taken for a package.
         Response missing = Response::ok("<html>Not Found</html>");
         missing.status = 404;
         s.serve("/tf/cat.pkg", missing);
       },
       "package-refused", "answers HTTP status 404"},
      {"package_cut_off", [](LoopbackServer& s) { serveLive(s, "1", cutOffBytes()); }, "package-refused",
       "refresh refuses"},
      {"too_few_fields", [](LoopbackServer& s) { s.serve("/tf/notice.html", Response::ok("qwer4.0qwer qwer1qwer")); },
       "too-few-fields", "a reader needs four"},
  };
  TempDir dir;
  writeFile(dir / "new.mdb", newCatalogueBytes());
  for (const Case& c : cases) {
    // A fresh server for each case, so routes set by one case cannot answer for the next.
    LoopbackServer server;
    if (c.serve) c.serve(server);
    const std::string url =
        c.serve ? server.url("/tf/notice.html")
                : "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/tf/notice.html";
    const PublishRun run = runPublish({"diff", "--against", url, dir.file("new.mdb"), "--json"});
    EXPECT_EQ(run.exitCode, 1) << c.name << run.err;
    // Each failure is exactly one error, labelled with the URL and its kind.
    EXPECT_EQ(run.errorsNaming({{"URL", url}}), std::vector<std::string>{std::string("URL:") + c.kind}) << c.name;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
  }
}

// On a terminal a progress line shows each step, and is cleared before the report.
TEST(DiffProgress, ReachesTheTerminal) {
  TempDir dir;
  writeFile(dir / "before.mdb", catalogueBytes());
  writeFile(dir / "after.mdb", newCatalogueBytes());
  PublishRun run = runPublishOnTerminal({"diff", dir.file("before.mdb"), dir.file("after.mdb")});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Progress is redrawn in place with a carriage return.
  EXPECT_NE(run.out.find("\rreading the catalogues ["), std::string::npos) << run.out;
  // "\r\033[K" returns to the line start and erases it. It must come before the report, or the
  // report's first line would share a line with the progress bar.
  EXPECT_LT(run.out.find("\r\033[K"), run.out.find("Before: ")) << run.out;

  LoopbackServer server;
  server.serve("/tf/notice.html", Response::ok(noticePage("1", server.url("/tf/cat.pkg"))));
  Response package = Response::ok("header" + kSeparator + catalogueBytes() + kSeparator);
  package.chunkSize = 16384;
  package.pause = std::chrono::milliseconds(30);
  server.serve("/tf/cat.pkg", package);
  run = runPublishOnTerminal({"diff", "--against", server.url("/tf/notice.html"), dir.file("after.mdb")});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  for (const char* line :
       {"\rdownloading the live package [", "\rreading the live catalogue [", "\rreading the catalogue ["})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  // The report still follows the progress lines. 5 of 26 books is 19.2 %.
  EXPECT_NE(run.out.find("5 books, 19.2 % of the 26 before"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tomeferry::testing
