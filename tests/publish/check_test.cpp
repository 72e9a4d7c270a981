// check: each kind of fault a reader would meet is found in a real catalogue file, reported
// once per kind with its examples, and decides the exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"
#include "publish_fixtures.h"
#include "publish_runner.h"

namespace tomeferry::testing {
namespace {

using Kinds = std::vector<std::string>;

struct CheckCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;  // the path to check
  int exitCode;
  Kinds errors;
  Kinds warnings;
};

std::string copyOf(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  writeFile(path, fixture(name));
  return path;
}

std::string patched(const TempDir& dir, const std::string& from, const std::string& to) {
  std::string bytes = fixture("catalogue.mdb");
  if (patchOnce(bytes, from, to) == std::string::npos) ADD_FAILURE() << "fixture text to patch not found";
  const std::string path = dir.file("patched.mdb");
  writeFile(path, bytes);
  return path;
}

std::string written(const TempDir& dir, const std::string& bytes) {
  const std::string path = dir.file("made.mdb");
  writeFile(path, bytes);
  return path;
}

// catalogue.mdb with 作者 declared Text(3) instead of Text(100): its column entry on the table's
// definition page (24) follows one index entry and two columns; the size is in bytes, two a character.
std::string narrowAuthors(const TempDir& dir) {
  std::string bytes = fixture("catalogue.mdb");
  const std::size_t size = 24 * 4096 + 63 + 12 + 25 * 2 + 23;
  if (bytes.compare(size, 2, std::string("\xC8\0", 2)) != 0) ADD_FAILURE() << "作者's definition not where expected";
  bytes.replace(size, 2, std::string("\x06\0", 2));
  return written(dir, bytes);
}

// catalogue.mdb holds one book of each warning kind: row 26 without a category, row 25
// without a title, a file:// and an empty address, rows 2 and 3 the same book, row 7 a title
// with a trailing blank.
const Kinds kEverydayWarnings{"uncategorised-books:1", "empty-titles:1", "addresses-not-opened:2", "duplicate-books:1",
                              "outer-blanks:1"};

// clang-format off
const CheckCase kCheckCases[] = {
    {"clean", [](const TempDir& d) { return copyOf(d, "catalogue-new.mdb"); }, 0, {}, {}},
    {"everyday", [](const TempDir& d) { return copyOf(d, "catalogue.mdb"); }, 0, {}, kEverydayWarnings},
    // Ten bytes of a stored address (row 1's) become the separator and one more byte: still a sound file,
    // whose text now reads as other characters, but a package would be cut inside it.
    {"separator_in_a_text",
     [](const TempDir& d) { return patched(d, utf16("/dpcq"), std::string("aaaaaxxxx") + '\0'); },
     1, {"separator-inside:1"}, kEverydayWarnings},
    {"bad_category", [](const TempDir& d) { return patched(d, utf16("军事"), utf16("军队")); }, 0, {},
     {"uncategorised-books:2", "empty-titles:1", "addresses-not-opened:2", "duplicate-books:1", "outer-blanks:1"}},
    {"size_not_text", [](const TempDir& d) { return copyOf(d, "catalogue-numeric-size.mdb"); }, 0, {},
     {"columns-not-text:1"}},
    // Addresses in a Memo column: read as the reader reads them, with the same findings.
    {"memo_addresses", [](const TempDir& d) { return copyOf(d, "catalogue-memo-address.mdb"); }, 0, {},
     {"uncategorised-books:1", "empty-titles:1", "addresses-not-opened:25", "duplicate-books:1", "outer-blanks:1"}},
    // Only a Text column has a limit: its own.
    {"text_longer_than_its_column", narrowAuthors, 0, {},
     {"uncategorised-books:1", "empty-titles:1", "addresses-not-opened:2", "duplicate-books:1", "outer-blanks:1",
      "texts-too-long:8"}},
    // A reader lists blank sizes; nothing else suffers.
    {"no_size_column", [](const TempDir& d) { return patched(d, utf16("大小"), utf16("尺寸")); }, 0, {},
     {"missing-size-column:1", "uncategorised-books:1", "empty-titles:1", "addresses-not-opened:2", "duplicate-books:1",
      "outer-blanks:1"}},
    // Catalogues a reader would list nothing from: installed, they would empty every reader's lists.
    {"no_books", [](const TempDir& d) { return written(d, emptyCatalogue()); }, 1, {"no-books:1"}, {}},
    {"no_book_in_the_sixteen", [](const TempDir& d) { return written(d, catalogueListingNothing()); }, 1,
     {"no-book-listed:5"}, {}},
    {"jet3_without_the_columns", [](const TempDir& d) { return copyOf(d, "catalogue-jet3.mdb"); }, 1,
     {"missing-columns:5"}, {}},
    {"no_address_column", [](const TempDir& d) { return copyOf(d, "catalogue-no-address.mdb"); }, 1,
     {"missing-columns:1"}, {}},
    {"cut_off",
     [](const TempDir& d) {
       const std::string path = d.file("cut.mdb");
       writeFile(path, fixture("catalogue.mdb").substr(0, 26 * 4096));
       return path;
     },
     1, {"install-check:1"}, {}},
    {"missing_file", [](const TempDir& d) { return d.file("none.mdb"); }, 1, {"unreadable:1"}, {}},
    {"directory", [](const TempDir& d) { return d.str(); }, 1, {"unreadable:1"}, {}},
    {"not_access",
     [](const TempDir& d) {
       const std::string path = d.file("text.mdb");
       writeFile(path, std::string(8192, 'x'));
       return path;
     },
     1, {"not-access:1"}, {}},
};
// clang-format on

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, FindsWhatAReaderWouldMeet) {
  const CheckCase& c = GetParam();
  TempDir dir;
  const std::string path = c.make(dir);
  const PublishRun run = runPublish({"check", path, "--json"});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const QJsonObject check = run.json()["check"].toObject();
  EXPECT_EQ(check["ok"].toBool(), c.exitCode == 0);
  EXPECT_EQ(findingKinds(check["errors"].toArray()), c.errors);
  // A cut-off file is refused before any row is looked at; warnings cannot be trusted there.
  if (std::string(c.name) != "cut_off") {
    EXPECT_EQ(findingKinds(check["warnings"].toArray()), c.warnings);
  }
  // One line on the error stream per error, naming the file.
  const auto lines = run.errorLines();
  ASSERT_EQ(lines.size(), c.errors.size()) << run.err;
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("tomeferry-publish: " + path + ": ", 0), 0u) << line;
}

INSTANTIATE_TEST_SUITE_P(Catalogues, Check, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckReport, NamesTheRowsAndOffsets) {
  TempDir dir;
  std::string bytes = fixture("catalogue.mdb");
  const std::size_t offset = patchOnce(bytes, utf16("/dpcq"), std::string("aaaaaxxxx") + '\0');
  ASSERT_NE(offset, std::string::npos);
  writeFile(dir.file("c.mdb"), bytes);
  const QJsonObject check = runPublish({"check", dir.file("c.mdb"), "--json"}).json()["check"].toObject();

  const QJsonArray errors = check["errors"].toArray();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0]["examples"][0]["offset"].toInteger(), static_cast<qint64>(offset));

  EXPECT_EQ(check["books"].toInt(), 26);
  EXPECT_EQ(check["uncategorised"].toInt(), 1);
  const QJsonArray categories = check["categories"].toArray();
  ASSERT_EQ(categories.size(), 16);
  EXPECT_EQ(str(categories[0]["name"].toString()), "玄幻");
  EXPECT_EQ(categories[0]["books"].toInt(), 7);
  EXPECT_EQ(categories[13]["books"].toInt(), 0);  // 剧本

  for (const QJsonValue warning : check["warnings"].toArray()) {
    const QJsonObject example = warning["examples"][0].toObject();
    const std::string kind = str(warning["kind"].toString());
    if (kind == "duplicate-books") {
      EXPECT_EQ(example["rows"].toArray(), (QJsonArray{2, 3}));
      EXPECT_EQ(str(example["title"].toString()), "星辰变");
      EXPECT_EQ(str(example["author"].toString()), "我吃西红柿");
    } else if (kind == "outer-blanks") {
      EXPECT_EQ(example["row"].toInt(), 7);
      EXPECT_EQ(str(example["text"].toString()), "诡秘之主 ");
    } else if (kind == "addresses-not-opened") {
      EXPECT_EQ(str(example["address"].toString()), "file:///etc/passwd");
    } else if (kind == "uncategorised-books") {
      EXPECT_EQ(example["row"].toInt(), 26);
    }
  }
}

// Titles and authors holding characters GBK lacks: check reads the stored texts on its own, for
// speed, and must still see the very duplicates the reader's program sees (rows 1 and 4 the
// same book, rows 2 and 4 differing only in an emoji against an Extension B character, row 7's
// half character read as the '?' of row 6).
TEST(CheckReport, SeesTheDuplicatesTheReaderSees) {
  TempDir dir;
  const std::string path = dir.file("beyond-gbk.mdb");
  writeFile(path, fixture("catalogue-beyond-gbk.mdb"));

  namespace names = catalogue::names;
  std::map<std::pair<std::string, std::string>, QJsonArray> rowsOfBook;
  const auto connection = access::openCatalogue(path);
  ASSERT_TRUE(connection);
  int row = 0;
  for (auto cursor = connection->run({names::table(), {names::title(), names::author()}, {}}); !cursor->atEnd();
       cursor->next())
    rowsOfBook[{platform::gbkToUtf8(cursor->text(0)), platform::gbkToUtf8(cursor->text(1))}].push_back(++row);
  std::map<std::pair<std::string, std::string>, QJsonArray> readersDuplicates;
  for (const auto& [book, rows] : rowsOfBook)
    if (rows.size() > 1) readersDuplicates[book] = rows;
  EXPECT_EQ(readersDuplicates.size(), 2u);

  const QJsonObject check = runPublish({"check", path, "--json"}).json()["check"].toObject();
  std::map<std::pair<std::string, std::string>, QJsonArray> checksDuplicates;
  for (const QJsonValue warning : check["warnings"].toArray()) {
    if (warning["kind"].toString() != "duplicate-books") continue;
    EXPECT_EQ(warning["count"].toInt(), 2);
    for (const QJsonValue example : warning["examples"].toArray())
      checksDuplicates[{str(example["title"].toString()), str(example["author"].toString())}] =
          example["rows"].toArray();
  }
  EXPECT_EQ(checksDuplicates, readersDuplicates);
  EXPECT_EQ(checksDuplicates.count({"星辰😀", "天蚕土豆"}), 1u);
}

// A package is no catalogue, but its catalogue is inside: the error says where and how to cut it out.
TEST(CheckReport, APackageIsNamedAsOne) {
  TempDir dir;
  const std::string catalogue = copyOf(dir, "catalogue-new.mdb");
  ASSERT_EQ(runPublish({"pack", catalogue, "--catalogue-version", "1", "--package-url", "http://example.org/cat.pkg",
                        "--program-version", "1", "--program-url", "http://example.org/", "-o", dir.file("site")})
                .exitCode,
            0);
  const std::string package = dir.file("site") + "/cat.pkg";
  const PublishRun run = runPublish({"check", package});
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
  const std::string header = "Tomeferry catalogue package, made by tomeferry-publish\r\n";
  const std::size_t first = header.size() + 9 + 1;  // counted from 1, as tail counts
  EXPECT_NE(run.err.find("is a catalogue package"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("tail -c +" + std::to_string(first) + " " + package + " | head -c " +
                         std::to_string(fixture("catalogue-new.mdb").size())),
            std::string::npos)
      << run.err;
}

TEST(CheckReport, SummaryFirstDetailsAfterAtMostNExamples) {
  TempDir dir;
  const std::string path = copyOf(dir, "catalogue.mdb");
  const PublishRun run = runPublish({"check", path, "--examples", "1"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind(path + ": 26 books, 0 errors, 5 warnings\n", 0), 0u) << run.out;
  const std::size_t details = run.out.find("Details:");
  ASSERT_NE(details, std::string::npos);
  EXPECT_LT(run.out.find("warning: 2 addresses will not be opened"), details);
  EXPECT_NE(run.out.find("row 21 \"鬼吹灯\": \"file:///etc/passwd\"\n    ... and 1 more", details), std::string::npos);
  EXPECT_EQ(run.out.find("row 22 "), std::string::npos);

  const QJsonObject none = runPublish({"check", path, "--examples", "0", "--json"}).json();
  for (const QJsonValue warning : none["check"]["warnings"].toArray())
    EXPECT_TRUE(warning["examples"].toArray().isEmpty());
}

}  // namespace
}  // namespace tomeferry::testing
