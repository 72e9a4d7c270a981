// pack: the package and notice.html a reader's own code accepts, written only inside the
// output folder, never over a file the tool did not make, and never from bad input.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "package_split.h"
#include "publish_fixtures.h"
#include "publish_runner.h"
#include "update/notice_fields.h"

namespace tomeferry::testing {
namespace {

namespace fs = std::filesystem;

// Defaults give a valid pack command, so a test changes only what it is about.
std::vector<std::string> packArgs(const std::string& catalogue, const std::string& dir,
                                  const std::string& catalogueVersion = "20261212",
                                  const std::string& packageUrl = "http://example.org/tf/cat.pkg",
                                  const std::string& programVersion = "4.0",
                                  const std::string& programUrl = "http://example.org/tf/") {
  return {"pack",
          catalogue,
          "--catalogue-version",
          catalogueVersion,
          "--package-url",
          packageUrl,
          "--program-version",
          programVersion,
          "--program-url",
          programUrl,
          "-o",
          dir};
}

// Returns top-level names only. A missing folder yields an empty set, so tests can compare without
// checking existence first.
std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  if (fs::is_directory(dir))
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Pack, WritesWhatTheReaderReadsBack) {
  TempDir dir;
  const std::string catalogue = dir.file("catalogue.mdb");
  writeFile(catalogue, fixture("catalogue-new.mdb"));
  const fs::path site = dir / "site";
  PublishRun run =
      runPublish(packArgs(catalogue, site.string(), "20261212", "http://example.org/tf/%E4%B9%A6.pkg?x=1#top", "4.1",
                          "https://example.org/tf/"));
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  // The file name is the URL's last segment, decoded; nothing else lands in the folder.
  EXPECT_EQ(filesIn(site), (std::set<std::string>{"notice.html", "书.pkg"}));

  const std::string page = readFile(site / "notice.html");
  // The page declares GBK, matching how its fields are encoded.
  EXPECT_NE(page.find("<meta charset=\"gbk\">"), std::string::npos);
  EXPECT_EQ(update::noticeFields(update::pageText(page)),
            (std::vector<std::string>{"4.1", "https://example.org/tf/", "20261212",
                                      "http://example.org/tf/%E4%B9%A6.pkg?x=1#top"}));
  // A package splits into the header and the catalogue bytes, which must be copied unchanged.
  const std::vector<std::string> pieces = testing::splitPackage(readFile(site / "书.pkg"));
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1], fixture("catalogue-new.mdb"));
  // The package ends with the separator as well.
  EXPECT_TRUE(readFile(site / "书.pkg").ends_with(kSeparator));

  // A version with Chinese characters goes onto the page in GBK.
  run = runPublish(
      packArgs(catalogue, site.string(), "二〇二六", "http://example.org/tf/cat.pkg", "4.2", "http://example.org/tf/"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Compared as raw GBK bytes, since the page is not UTF-8.
  EXPECT_EQ(update::noticeFields(update::pageText(readFile(site / "notice.html")))[2],
            "\xB6\xFE\xA9\x96\xB6\xFE\xC1\xF9");

  // The lambda builds the argument list with --json added and is called at once.
  const QJsonObject json = runPublish([&] {
                             auto args = packArgs(catalogue, site.string());
                             args.push_back("--json");
                             return args;
                           }())
                               .json();
  EXPECT_TRUE(json["ok"].toBool());
  // catalogueBytes is the size of the catalogue inside the package. bytes is the whole package
  // file on disk.
  EXPECT_EQ(json["package"]["catalogueBytes"].toInteger(), static_cast<qint64>(fixture("catalogue-new.mdb").size()));
  EXPECT_EQ(json["package"]["bytes"].toInteger(), static_cast<qint64>(fs::file_size(site / "cat.pkg")));
}

// A file already sitting where pack writes. forceReplaces is false for the directory case, which
// --force still cannot clear.
struct ExistingFile {
  const char* name;
  std::function<void(const fs::path& site)> make;
  bool forceReplaces;
};

void PrintTo(const ExistingFile& c, std::ostream* os) { *os << c.name; }

class PackOverExisting : public ::testing::TestWithParam<ExistingFile> {};

// A file of the same name that the tool did not make is left alone, and so is everything else.
TEST_P(PackOverExisting, RefusesWithoutForce) {
  TempDir dir;
  const std::string catalogue = dir.file("c.mdb");
  writeFile(catalogue, fixture("catalogue-new.mdb"));
  const fs::path site = dir / "site";
  fs::create_directory(site);
  GetParam().make(site);
  const std::set<std::string> before = filesIn(site);
  // The page's content is kept so the refused run can be shown to have left it byte for byte.
  const std::string notice = fs::is_regular_file(site / "notice.html") ? readFile(site / "notice.html") : "";

  PublishRun run = runPublish(packArgs(catalogue, site.string()));
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
  // The error names the blocking path inside the output folder.
  EXPECT_NE(run.err.find(site.string() + "/"), std::string::npos) << run.err;
  EXPECT_EQ(filesIn(site), before);
  if (!notice.empty()) {
    EXPECT_EQ(readFile(site / "notice.html"), notice);
  }

  auto forced = packArgs(catalogue, site.string());
  forced.push_back("--force");
  run = runPublish(forced);
  // --force replaces a foreign file but still fails on the directory case.
  EXPECT_EQ(run.exitCode, GetParam().forceReplaces ? 0 : 1) << run.err;
  if (GetParam().forceReplaces) {
    EXPECT_EQ(testing::splitPackage(readFile(site / "cat.pkg"))[1], fixture("catalogue-new.mdb"));
  }
}

const ExistingFile kExisting[] = {
    {"foreign_package", [](const fs::path& s) { writeFile(s / "cat.pkg", "someone's own file"); }, true},
    {"foreign_page",
     [](const fs::path& s) {
       // A well-formed notice page still counts as foreign if this tool did not write it.
       writeFile(s / "notice.html", "<html>qwer1qwer qwerhttp://a/qwer qwer2qwer qwerhttp://a/bqwer</html>");
     },
     true},
    {"directory_in_the_way", [](const fs::path& s) { fs::create_directory(s / "cat.pkg"); }, false},
};

INSTANTIATE_TEST_SUITE_P(Files, PackOverExisting, ::testing::ValuesIn(kExisting),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pack, ReplacesItsOwnFilesAndLeavesNoTemporaries) {
  TempDir dir;
  const std::string catalogue = dir.file("c.mdb");
  writeFile(catalogue, fixture("catalogue-new.mdb"));
  const fs::path site = dir / "site";
  // Repacking over the tool's own output needs no --force. Afterwards only the two files may
  // remain, with no leftover temporaries.
  ASSERT_EQ(runPublish(packArgs(catalogue, site.string(), "1")).exitCode, 0);
  writeFile(catalogue, fixture("catalogue.mdb"));
  ASSERT_EQ(runPublish(packArgs(catalogue, site.string(), "2")).exitCode, 0);
  EXPECT_EQ(filesIn(site), (std::set<std::string>{"cat.pkg", "notice.html"}));
  EXPECT_EQ(update::noticeFields(update::pageText(readFile(site / "notice.html")))[2], "2");
  EXPECT_EQ(testing::splitPackage(readFile(site / "cat.pkg"))[1], fixture("catalogue.mdb"));
}

struct BadInput {
  const char* name;
  std::vector<std::string> args;  // after "pack CATALOGUE", before "-o DIR"
  int exitCode;
  const char* mentions;  // the error line names this
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// A complete valid set of options, laid out as option and value pairs.
const std::vector<std::string> kGood{
    "--catalogue-version", "20261212", "--package-url", "http://example.org/tf/cat.pkg",
    "--program-version",   "4.0",      "--program-url", "http://example.org/tf/"};

// Options sit at even indexes with their values after them. An option not in kGood leaves the list
// unchanged.
std::vector<std::string> with(const std::string& option, const std::string& value) {
  std::vector<std::string> args = kGood;
  for (std::size_t i = 0; i < args.size(); i += 2)
    if (args[i] == option) args[i + 1] = value;
  return args;
}

// clang-format off
const BadInput kBadInputs[] = {
    {"qwer_in_program_version", with("--program-version", "4.0qwer"), 2, "--program-version"},
    {"qwer_in_program_url", with("--program-url", "http://example.org/qwer/"), 2, "--program-url"},
    {"qwer_in_catalogue_version", with("--catalogue-version", "qwer"), 2, "--catalogue-version"},
    {"qwer_in_package_url", with("--package-url", "http://example.org/qwer.pkg"), 2, "--package-url"},
    {"line_break_in_version", with("--catalogue-version", "2026\n1212"), 2, "line break"},
    {"line_break_in_url", with("--program-url", "http://example.org/\r\n"), 2, "line break"},
    {"package_url_without_file_name", with("--package-url", "http://example.org/tf/"), 2, "names no file"},
    {"package_url_without_path", with("--package-url", "http://example.org"), 2, "names no file"},
    {"package_url_not_http", with("--package-url", "ftp://example.org/cat.pkg"), 2, "--package-url"},
    {"program_url_a_file", with("--program-url", "file:///etc/passwd"), 2, "--program-url"},
    {"url_with_a_blank", with("--package-url", "http://example.org/my cat.pkg"), 2, "blank"},
    {"empty_catalogue_version", with("--catalogue-version", ""), 2, "empty"},
    {"version_with_outer_blank", with("--catalogue-version", "20261212 "), 2, "blank"},
    {"version_in_quotes", with("--program-version", "\"4.0\""), 2, "quotes"},
    {"package_named_like_the_page", with("--package-url", "http://example.org/notice.html"), 2, "notice.html"},
    {"missing_option", {"--catalogue-version", "1", "--package-url", "http://example.org/cat.pkg"}, 2, "--program-version"},
    {"unknown_option", [] { auto a = kGood; a.push_back("--colour"); return a; }(), 2, "--colour"},
    {"program_url_without_host", with("--program-url", "http://"), 2, "names no host"},
    {"package_url_without_host", with("--package-url", "https:///tf/cat.pkg"), 2, "names no host"},
    {"package_url_port_only", with("--package-url", "http://:8080/cat.pkg"), 2, "names no host"},
    // The whole message reaches the terminal, the file name as written in the address.
    {"package_url_ending_in_nul", with("--package-url", "http://example.org/tf/%00"), 2,
     "ends in \"%00\", which cannot be a file name"},
};
// clang-format on

class PackBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(PackBadInput, RefusedInOneLineWithNothingWritten) {
  TempDir dir;
  const std::string catalogue = dir.file("c.mdb");
  writeFile(catalogue, fixture("catalogue-new.mdb"));
  std::vector<std::string> args{"pack", catalogue};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  // -o comes last, after the options under test.
  args.insert(args.end(), {"-o", dir.file("site")});
  const PublishRun run = runPublish(args);
  // Every bad-argument case exits 2, unlike the refusals of a checked catalogue, which exit 1.
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
  EXPECT_NE(run.err.find(GetParam().mentions), std::string::npos) << run.err;
  // Arguments are rejected before the output folder is created.
  EXPECT_FALSE(fs::exists(dir / "site"));
}

INSTANTIATE_TEST_SUITE_P(Values, PackBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// A catalogue the check finds errors in is never packed; the error names the catalogue. A
// catalogue a reader would list nothing from is one of them.
TEST(Pack, StopsOnTheCheckErrors) {
  // missing.mdb has no maker, so the path is given but never written.
  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"catalogue-no-address.mdb", [] { return fixture("catalogue-no-address.mdb"); }},
      {"missing.mdb", nullptr},
      {"empty.mdb", emptyCatalogue},
      {"uncategorised.mdb", catalogueListingNothing}};
  for (const auto& [name, bytes] : cases) {
    TempDir dir;
    const std::string catalogue = dir.file(name);
    if (bytes) writeFile(catalogue, bytes());
    const PublishRun run = runPublish(packArgs(catalogue, dir.file("site")));
    EXPECT_EQ(run.exitCode, 1) << name;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    // rfind with position 0 tests a prefix: the line must start with the program name and then the
    // catalogue path.
    EXPECT_EQ(run.err.rfind("tomeferry-publish: " + catalogue + ": ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(dir / "site")) << name;
  }
}

// "-o site/" names the files as "site/cat.pkg", as a publisher would write them.
TEST(Pack, NamesItsFilesWithOneSlash) {
  TempDir dir;
  const std::string catalogue = dir.file("c.mdb");
  writeFile(catalogue, fixture("catalogue-new.mdb"));
  // A trailing slash on -o must not produce a doubled slash in the names printed.
  const std::string site = dir.file("site") + "/";
  const PublishRun run = runPublish(packArgs(catalogue, site));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  " + site + "cat.pkg: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  " + site + "notice.html: "), std::string::npos) << run.out;
  // No "//" may appear anywhere in the output.
  EXPECT_EQ(run.out.find("//"), std::string::npos) << run.out;
}

// The package never replaces the catalogue it is made from, by whatever name the output reaches it.
TEST(Pack, NeverReplacesItsOwnInput) {
  struct Case {
    const char* name;
    // Makes the catalogue and the site; returns the catalogue path given to pack.
    std::function<std::string(const fs::path& root, const fs::path& site)> make;
    const char* packageUrl;
  };
  const Case cases[] = {
      {"the_package_path",
       [](const fs::path&, const fs::path& site) {
         writeFile(site / "cat.pkg", fixture("catalogue-new.mdb"));
         // The catalogue is the very file the package would be written to.
         return (site / "cat.pkg").string();
       },
       "http://example.org/cat.pkg"},
      {"the_page_path",
       [](const fs::path&, const fs::path& site) {
         writeFile(site / "notice.html", fixture("catalogue-new.mdb"));
         return (site / "notice.html").string();
       },
       "http://example.org/cat.pkg"},
      {"a_link_to_it",
       [](const fs::path& root, const fs::path& site) {
         writeFile(root / "c.mdb", fixture("catalogue-new.mdb"));
         // A symbolic link named cat.pkg in the site points at the catalogue.
         fs::create_symlink(root / "c.mdb", site / "cat.pkg");
         return (root / "c.mdb").string();
       },
       "http://example.org/cat.pkg"},
      {"a_hard_link",
       [](const fs::path& root, const fs::path& site) {
         writeFile(root / "c.mdb", fixture("catalogue-new.mdb"));
         // A hard link shares the catalogue's file under the name db.pkg. The package URL names
         // db.pkg so the output path reaches it.
         fs::create_hard_link(root / "c.mdb", site / "db.pkg");
         return (root / "c.mdb").string();
       },
       "http://example.org/db.pkg"},
      {"through_a_linked_folder",
       [](const fs::path& root, const fs::path& site) {
         writeFile(site / "cat.pkg", fixture("catalogue-new.mdb"));
         fs::create_directory_symlink(site, root / "other");
         // The catalogue is given through a linked folder, so its path differs from the site path
         // while naming the same file.
         return (root / "other" / "cat.pkg").string();
       },
       "http://example.org/cat.pkg"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path site = dir / "site";
    fs::create_directory(site);
    const std::string catalogue = c.make(dir.path(), site);
    std::vector<std::string> args = packArgs(catalogue, site.string(), "1", c.packageUrl);
    // --force rules out the foreign-file refusal, so the error must be the one about the catalogue
    // being packed.
    args.push_back("--force");
    const PublishRun run = runPublish(args);
    EXPECT_EQ(run.exitCode, 1) << c.name << run.out;
    ASSERT_EQ(run.errorLines().size(), 1u) << c.name << run.err;
    EXPECT_NE(run.err.find("is the catalogue being packed"), std::string::npos) << c.name << run.err;
    // The catalogue's bytes are unchanged after the refusal.
    EXPECT_EQ(readFile(catalogue), fixture("catalogue-new.mdb")) << c.name;
  }
}

// On a terminal the check shows how far it has come, as a download does; a pipe gets none of it.
TEST(Pack, ShowsProgressOnATerminal) {
  TempDir dir;
  const std::string catalogue = dir.file("c.mdb");
  writeFile(catalogue, fixture("catalogue.mdb"));
  const PublishRun run = runPublishOnTerminal(packArgs(catalogue, dir.file("site")));
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\rchecking the catalogue ["), std::string::npos) << run.out;
  // The check reports the 26 books it counted.
  EXPECT_NE(run.out.find("26 books"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\rwriting the package ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\rreading the package back ["), std::string::npos) << run.out;
  // Run through a pipe, no carriage-return progress reaches stderr.
  EXPECT_EQ(runPublish(packArgs(catalogue, dir.file("site"))).err.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace tomeferry::testing
