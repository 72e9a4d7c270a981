// tomeferry-publish build: book lists in, Access catalogues out, read back by the reader's own
// library, by mdbtools' programs and, where Java is there, by Jackcess, which also adds a row.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"
#include "publish_fixtures.h"
#include "publish_runner.h"
#include "test_files.h"

namespace tomeferry::testing {
namespace {

namespace names = catalogue::names;
using Book = std::vector<std::string>;  // 书名 作者 大小 类型 下载地址, UTF-8

// Converts the GBK category names to UTF-8 once and keeps them in a function-local static. Later
// calls return the same vector. The generated rows index it with i % 16, so it must hold at least
// sixteen names.
const std::vector<std::string>& categories() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> utf8;
    for (const std::string& gbk : names::categories()) utf8.push_back(platform::gbkToUtf8(gbk));
    return utf8;
  }();
  return all;
}

// mdbtools' programs in UTF-8, whatever the reader's library set for this process.
const std::string kMdbTools = "env -u MDB_JET3_CHARSET MDBICONV=UTF-8 ";

// The output of a shell command, and whether it ended well.
std::string commandOutput(const std::string& command, int* status = nullptr) {
  // Reads the whole pipe in 64 KiB chunks until fread returns 0. status gets pclose's raw wait
  // status, so 0 means the command exited with 0. If popen fails, the result is empty and status
  // is left untouched, so a caller's initial -1 makes its assertion fail.
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int ended = ::pclose(pipe);
  if (status) *status = ended;
  return out;
}

// Wraps the text in single quotes and turns each ' into '\'', which closes the quote, adds an
// escaped quote and reopens. For example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Splits on '\n' only. A final line without a newline is kept, a trailing newline adds no empty
// element, and a '\r' stays at the end of its line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// Joins the fields with tabs and escapes nothing. Empty fields give adjacent tabs, so
// {"A","","","都市",addr} becomes "A\t\t\t都市\taddr".
std::string tsvLine(const Book& book) {
  std::string line;
  for (std::size_t i = 0; i < book.size(); ++i) line += (i ? "\t" : "") + book[i];
  return line;
}

// The rows of 书库 as the reader's library reads them, in table order, as UTF-8 TSV lines.
std::vector<std::string> readerRows(const std::string& file) {
  std::vector<std::string> rows;
  // A file the reader cannot open yields one sentinel row instead of a crash, so EXPECT_EQ prints
  // a readable mismatch.
  const auto connection = access::openCatalogue(file);
  if (!connection) return {"(the reader cannot open it)"};
  // The columns are listed in Book order (title, author, size, category, address), so each row
  // lines up with tsvLine of the source book.
  const std::vector<std::string> columns{names::title(), names::author(), names::size(), names::category(),
                                         names::downloadAddress()};
  for (auto cursor = connection->run({names::table(), columns, {}}); !cursor->atEnd(); cursor->next()) {
    Book book;
    // The driver hands back GBK text; converting it to UTF-8 makes it comparable with the UTF-8
    // books.
    for (std::size_t i = 0; i < columns.size(); ++i) book.push_back(platform::gbkToUtf8(cursor->text(i)));
    rows.push_back(tsvLine(book));
  }
  return rows;
}

// The same through mdbtools' own program, as a publisher would look.
std::vector<std::string> exportedRows(const std::string& file) {
  // -H drops the header, -d sets a tab delimiter and -q '' disables quoting. Together they make
  // each output line directly comparable with tsvLine.
  return lines(commandOutput(kMdbTools + "mdb-export -H -d '\t' -q '' " + shellQuoted(file) + " 书库"));
}

// Jackcess, through the catalogue maker beside the repository, when it and Java are there.
std::string jackcessTool() {
  // TOMEFERRY_CATALOGUE_MAKER is a compile-time definition. An empty result is the signal callers
  // use to skip every Jackcess step.
  const std::string tool = TOMEFERRY_CATALOGUE_MAKER;
  // Both the tool's execute permission and a java on PATH are required; either one missing gives
  // the empty string.
  if (::access(tool.c_str(), X_OK) != 0 || std::system("command -v java >/dev/null 2>&1") != 0) return {};
  return tool;
}

// Jackcess's dump is 类型 书名 作者 大小 下载地址.
std::vector<std::string> jackcessRows(const std::string& tool, const std::string& file) {
  std::vector<std::string> rows;
  for (const std::string& line :
       lines(commandOutput(shellQuoted(tool) + " dump " + shellQuoted(file) + " 2>/dev/null"))) {
    Book fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // Pads a short line with empty fields, so the five indexes below always exist.
    fields.resize(5);
    // Reorders the dump's 类型 书名 作者 大小 下载地址 into Book order: fields 1, 2, 3, then 0 (category),
    // then 4.
    rows.push_back(tsvLine({fields[1], fields[2], fields[3], fields[0], fields[4]}));
  }
  return rows;
}

// Writes the header line, then one line per book. Only with ',' as separator is a field containing
// a comma, quote or newline quoted, with inner quotes doubled. For example, 书0, "引号" becomes "书0,
// ""引号""". TSV fields are written raw.
std::string listText(const std::vector<Book>& books, char separator, const std::string& header) {
  std::string text = header + "\n";
  for (const Book& book : books) {
    for (std::size_t i = 0; i < book.size(); ++i) {
      if (i) text += separator;
      const std::string& f = book[i];
      if (separator == ',' && f.find_first_of(",\"\n") != std::string::npos) {
        text += '"';
        for (char c : f) text += c == '"' ? std::string("\"\"") : std::string(1, c);
        text += '"';
      } else {
        text += f;
      }
    }
    text += "\n";
  }
  return text;
}

// One build scenario. fileName's extension picks CSV or TSV, and memo says whether the schema
// should show 下载地址 as Memo/Hyperlink rather than Text (255).
struct RoundTrip {
  const char* name;
  std::vector<Book> books;
  const char* fileName = "books.tsv";
  bool memo = false;
  bool mdbtoolsReadsAll = true;  // mdb-export shows characters past U+FFFF as "??"
};

std::vector<RoundTrip> roundTrips() {
  std::vector<RoundTrip> trips;
  trips.push_back({"small",
                   {{"斗破苍穹", "天蚕土豆", "5.20MB", "玄幻", "http://dl.example.com/a.zip"},
                    {"星辰变", "我吃西红柿", "3.80MB", "仙侠", "https://dl.example.com/b.zip"},
                    {"A", "", "", "都市", "ftp://x.example/c"}}});
  // 22 characters of prefix, 300 x and ".zip" make 326 characters. That is past 255, which is why
  // this trip expects a Memo column.
  const std::string longAddress = "http://dl.example.com/" + std::string(300, 'x') + ".zip";
  // 22 ASCII characters plus 1200 copies of 书: 1222 characters, a non-ASCII address that must also
  // go to a Memo column.
  const std::string chineseAddress = "http://dl.example.com/" + [] {
    std::string s;
    for (int i = 0; i < 1200; ++i) s += "书";
    return s;
  }();
  trips.push_back({"memo addresses",
                   {{"长地址", "某", "1MB", "玄幻", longAddress},
                    {"短地址", "某", "1MB", "奇幻", "http://dl.example.com/s.zip"},
                    {"中文地址", "某", "1MB", "武侠", chineseAddress}},
                   "books.csv",
                   true});
  // Every title holds a comma and quotes, so the CSV writer must quote them. The extra 其他 row sits
  // outside the listed categories and must still be built.
  RoundTrip every{"every category", {}, "books.csv"};
  for (std::size_t i = 0; i < categories().size(); ++i)
    every.books.push_back({"书" + std::to_string(i) + ", \"引号\"", "作者", std::to_string(i) + "KB", categories()[i],
                           "http://dl.example.com/" + std::to_string(i) + ".zip"});
  every.books.push_back({"不在十六类", "作者", "1KB", "其他", "http://dl.example.com/other.zip"});
  trips.push_back(every);
  // clang-format off
  trips.push_back({"characters GBK lacks", {{"䶮鿏 Señor €", "ǹŉ", "1MB", "玄幻", "http://dl.example.com/é.zip"},
                                            {"Señor", "José", "1MB", "玄幻", "http://dl.example.com/n.zip"}}});
  trips.push_back({"beyond the basic plane", {{"𠀀字", "𠀁", "1MB", "玄幻", "http://dl.example.com/b.zip"}}, "books.tsv",
                   false, false});
  // Identical and near-identical rows are all expected back, in list order; build does not merge
  // them.
  trips.push_back({"duplicates", {{"重复", "某", "1MB", "玄幻", "http://dl.example.com/1.zip"},
                                  {"重复", "某", "2MB", "玄幻", "http://dl.example.com/2.zip"},
                                  {"重复", "某", "1MB", "玄幻", "http://dl.example.com/1.zip"}}});
  // Exercises volume: 100,000 rows spread over the sixteen categories.
  RoundTrip many{"100,000 generated rows", {}};
  // clang-format on
  const char* syllables[] = {"斗", "破", "苍", "穹", "星", "辰", "变", "a", "B", "7", "龙", "剑"};
  for (int i = 0; i < 100000; ++i) {
    std::string title;
    // A title has 2 + i % 9 syllables, taking syllable (i*7 + k*3) % 12. For i = 1 that is 3
    // syllables at indexes 7, 10 and 1, which gives "a龙破", then "1".
    for (int k = 0; k < 2 + i % 9; ++k) title += syllables[(i * 7 + k * 3) % 12];
    many.books.push_back({title + std::to_string(i), "作者" + std::to_string(i % 977), std::to_string(i % 900) + "KB",
                          categories()[static_cast<std::size_t>(i) % 16],
                          "http://dl.example.com/" + std::to_string(i) + ".zip"});
  }
  trips.push_back(many);
  return trips;
}

TEST(Build, RoundTripsThroughTheReaderMdbtoolsAndJackcess) {
  // Without Jackcess, the skip note is printed and the other checks still run.
  const std::string jackcess = jackcessTool();
  if (jackcess.empty())
    std::cout << "[ SKIPPED  ] the Jackcess checks: no Java or no " << TOMEFERRY_CATALOGUE_MAKER << "\n";
  for (const RoundTrip& trip : roundTrips()) {
    SCOPED_TRACE(trip.name);
    TempDir dir;
    const bool csv = std::string(trip.fileName).ends_with(".csv");
    // The header in another order than the table's, with a column of its own that is ignored.
    std::vector<Book> listed;
    // Reorders each book to match the header below: address, a 备注 filler "x", category, title,
    // size, author. Book indexes are title 0, author 1, size 2, category 3, address 4.
    for (const Book& b : trip.books) listed.push_back({b[4], "x", b[3], b[0], b[2], b[1]});
    const std::string list = dir.file(trip.fileName), out = dir.file("db1.mdb");
    // The list starts with a UTF-8 byte-order mark, which build must accept and not treat as part
    // of the first column name.
    writeFile(list, "\xEF\xBB\xBF" +
                        listText(listed, csv ? ',' : '\t',
                                 csv ? "下载地址,备注,类型,书名,大小,作者" : "下载地址\t备注\t类型\t书名\t大小\t作者"));
    // Success must be silent on stderr; any output there fails the trip.
    const PublishRun run = runPublish({"build", list, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    std::vector<std::string> left;
    // Only the list and the catalogue may remain. Any temporary or side file left by build fails
    // this.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{trip.fileName, "db1.mdb"}));

    std::vector<std::string> expected;
    for (const Book& b : trip.books) expected.push_back(tsvLine(b));
    // A text of one-byte characters is stored compressed, as Access stores it; others as UTF-16.
    const std::string bytes = readFile(out);
    // A one-byte text is expected behind the 0xFF 0xFE marker as Latin-1 bytes. toLatin1 turns é
    // into the single byte the compressed form holds.
    EXPECT_NE(bytes.find("\xFF\xFE" + QString::fromStdString(trip.books[0][4]).toLatin1().toStdString()),
              std::string::npos);
    // The first title is non-ASCII, so it must appear uncompressed as UTF-16.
    EXPECT_NE(bytes.find(utf16(trip.books[0][0])), std::string::npos);
    EXPECT_EQ(readerRows(out), expected);
    if (trip.mdbtoolsReadsAll) {
      EXPECT_EQ(exportedRows(out), expected);
    }
    // -T 书库 limits the schema to the book table. The column type line then shows whether 下载地址
    // became Text (255) or Memo.
    const std::string schema = commandOutput(kMdbTools + "mdb-schema " + shellQuoted(out) + " -T 书库");
    EXPECT_NE(schema.find(trip.memo ? "[下载地址]\t\t\tMemo/Hyperlink" : "[下载地址]\t\t\tText (255)"),
              std::string::npos)
        << schema;
    // check, the publisher's next step, takes it as it is.
    const PublishRun check = runPublish({"check", out});
    const std::size_t n = trip.books.size();
    // check's summary uses "book" for exactly one and "books" otherwise, so the expected text
    // follows n.
    EXPECT_NE(check.out.find(std::to_string(n) + (n == 1 ? " book, 0 errors" : " books, 0 errors")), std::string::npos)
        << check.out;

    if (jackcess.empty()) continue;
    EXPECT_EQ(jackcessRows(jackcess, out), expected);
    // Jackcess writes into it: its page maps, usage maps and system tables must hold together.
    int status = -1;
    // stderr is merged into the captured output so a failing add-row shows its message in the
    // assertion.
    const std::string added = commandOutput(shellQuoted(jackcess) + " add-row " + shellQuoted(out) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << added;
    const std::vector<std::string> after = readerRows(out);
    // The reader must now see exactly one more row, and the original rows, unchanged and in order,
    // as its prefix.
    ASSERT_EQ(after.size(), expected.size() + 1);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), after.begin()));
    EXPECT_EQ(jackcessRows(jackcess, out).size(), expected.size() + 1);
  }
}

// The list on standard input gives the same file as the list named.
TEST(Build, StandardInput) {
  TempDir dir;
  const std::string list = dir.file("books.txt");
  // CRLF line endings and a header in table order. The row must come back without a trailing '\r'.
  writeFile(list, "书名\t作者\t大小\t类型\t下载地址\r\n天书\t某\t1MB\t玄幻\thttp://dl.example.com/t.zip\r\n");
  // The table is dated when it is made, to the second; both runs are dated alike.
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(runPublish({"build", list, "-o", dir.file("named.mdb")}).exitCode, 0);
  int status = -1;
  // "-" as the list makes build read standard input, which the shell redirects from the same list.
  commandOutput(shellQuoted(TOMEFERRY_PUBLISH) + " build - -o " + shellQuoted(dir.file("piped.mdb")) + " < " +
                    shellQuoted(list) + " 2>&1",
                &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readerRows(dir.file("piped.mdb")),
            std::vector<std::string>{"天书\t某\t1MB\t玄幻\thttp://dl.example.com/t.zip"});
  // Reading from stdin must change nothing in the output, down to the byte.
  EXPECT_EQ(readFile(dir.file("piped.mdb")), readFile(dir.file("named.mdb")));
  ::unsetenv("SOURCE_DATE_EPOCH");
  // Dated at that second in UTC, in days since 30 December 1899: made and last changed alike.
  const double days = 1700000000 / 86400.0 + 25569.0;
  // The search pattern is the host's own byte image of that double.
  const std::string date(reinterpret_cast<const char*>(&days), sizeof days);
  const std::string piped = readFile(dir.file("piped.mdb"));
  const std::size_t dated = piped.find(date);
  ASSERT_NE(dated, std::string::npos);
  // Searching again past the first hit requires the date to be stored at least twice.
  EXPECT_NE(piped.find(date, dated + 1), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"books.txt", "named.mdb", "piped.mdb"}));
}

// One malformed input. message is a substring the single stderr line must contain, and extra holds
// arguments appended after -o.
struct BadList {
  const char* name;
  std::string fileName;
  std::string bytes;
  std::string message;  // part of the one error line
  int exitCode = 1;
  std::vector<std::string> extra = {};
};

const std::string kHeader = "书名\t作者\t大小\t类型\t下载地址\n";
const std::string kCsvHeader = "书名,作者,大小,类型,下载地址\n";
const std::string kGood = "天书\t某\t1MB\t玄幻\thttp://dl.example.com/t.zip\n";
const std::string kCsvGood = "天书,某,1MB,玄幻,http://dl.example.com/t.zip\n";

TEST(Build, BadListsStopWithOneLineAndLeaveNothing) {
  // clang-format off
  const std::vector<BadList> cases = {
      {"ragged line", "b.tsv", kHeader + kGood + "天书\t某\t1MB\n", "line 3: 3 fields, the header has 5"},
      {"tab in a TSV field", "b.tsv", kHeader + "天\t书\t某\t1MB\t玄幻\thttp://x.example/\n", "line 2: 6 fields, the header has 5"},
      {"quote never closed", "b.csv", kCsvHeader + kCsvGood + "\"天书,某,1MB,玄幻,http://x.example/\n", "line 3: a quoted field is never closed"},
      {"quote inside a field", "b.csv", kCsvHeader + "天\"书,某,1MB,玄幻,http://x.example/\n", "line 2: a \" inside a field"},
      {"text after a closing quote", "b.csv", kCsvHeader + kCsvGood + "\"天书\"x,某,1MB,玄幻,http://x.example/\n",
       "line 3: text after the closing \""},
      {"line break inside a quoted title", "b.csv", kCsvHeader + kCsvGood + "\"天\n书\",某,1MB,玄幻,http://x.example/\n",
       "书名 holds a line break"},
      {"empty file", "b.tsv", "", "empty"},
      {"header without 书名", "b.tsv", "名字\t作者\t大小\t类型\t下载地址\n" + kGood, "line 1: the header names no column 书名"},
      {"invalid UTF-8", "b.tsv", kHeader + kGood + "天书\t\xE6\x9F\t1MB\t玄幻\thttp://x.example/\n",
       "line 3, byte 8: not UTF-8, byte 0xE6"},
      {"GBK list", "b.tsv", kHeader + "\xCC\xEC\xCA\xE9\tx\t1\t2\thttp://x.example/\n", "line 2, byte 1: not UTF-8, byte 0xCC (a GBK"},
      {"UTF-16 list", "b.tsv", std::string("\xFF\xFE\x66\x00", 4), "line 1, byte 1: not UTF-8, byte 0xFF (it is UTF-16"},
      {"no books", "b.tsv", kHeader, "the list holds no book"},
      {"no title", "b.tsv", kHeader + kGood + "\t某\t1MB\t玄幻\thttp://x.example/\n", "1 book has no 书名"},
      {"no address", "b.tsv", kHeader + "天书\t某\t1MB\t玄幻\t\n" + kGood, "1 book has no 下载地址"},
      {"title too long", "b.tsv", kHeader + std::string(256, 'x') + "\t某\t1MB\t玄幻\thttp://x.example/\n",
       "1 text is longer than a Text column holds"},
      {"author too long in UTF-16 units", "b.tsv", kHeader + "天书\t" + [] {
         // 128 copies of U+20000, each two UTF-16 units, make 256 units: one over a Text column's
         // 255, though only 128 characters long.
         std::string author;
         for (int i = 0; i < 128; ++i) author += "𠀀";
         return author;
       }() + "\t1MB\t玄幻\thttp://x.example/\n",
       "line 2 作者: 256 characters"},
      {"category outside, strict", "b.tsv", kHeader + kGood + "天书\t某\t1MB\t其他\thttp://x.example/\n",
       "1 book has a 类型 outside the sixteen", 1, {"--strict"}},
      {"output is the list", "same", kHeader + kGood, "is the book list", 2},
      {"missing output folder", "b.tsv", kHeader + kGood, "does not exist"},
      {"read-only output folder", "b.tsv", kHeader + kGood, "cannot write"},
  };
  // clang-format on
  for (const BadList& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string list = dir.file(c.fileName);
    writeFile(list, c.bytes);
    std::string out = dir.file("db1.mdb");
    // "same" makes the output path the list itself, which build must refuse with exit code 2.
    if (c.fileName == "same") out = list;
    if (std::string(c.name) == "missing output folder") out = dir.file("no/such/db1.mdb");
    std::filesystem::path readOnly;
    // The read-only case needs its own folder. For root it uses /proc/self, which lies outside
    // dir, so nothing extra is expected in the listing.
    if (std::string(c.name) == "read-only output folder") {
      // Root writes into any folder it may enter; a system folder refuses even root.
      readOnly = ::geteuid() == 0 ? std::filesystem::path("/proc/self") : dir / "ro";
      if (::geteuid() != 0) {
        // 0555 allows entering and listing the folder but not creating files in it.
        std::filesystem::create_directory(readOnly);
        ::chmod(readOnly.c_str(), 0555);
      }
      out = (readOnly / "db1.mdb").string();
    }
    std::vector<std::string> args{"build", list, "-o", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const PublishRun run = runPublish(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    // Every bad list must produce exactly one error line, whatever the cause.
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::vector<std::string> left;
    // Lists recursively so that a stray file inside "ro" or a partly created folder would also
    // show up.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
      left.push_back(entry.path().filename());
    std::vector<std::string> expected{c.fileName};
    if (!readOnly.empty() && ::geteuid() != 0) expected.push_back("ro");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, expected);
    // Gives the folder write permission back before the TempDir goes away.
    if (!readOnly.empty() && ::geteuid() != 0) ::chmod(readOnly.c_str(), 0755);
    // The list itself must be left byte for byte as written.
    EXPECT_EQ(readFile(list), c.bytes);
  }
}

// A catalogue already there stays as it was when the list has errors, and is replaced whole
// when it has none.
TEST(Build, ReplacesAnOldCatalogueOnlyWhenComplete) {
  TempDir dir;
  const std::string out = dir.file("db1.mdb");
  // Any non-catalogue content will do. What matters is that a failing build leaves it untouched.
  writeFile(out, "old");
  writeFile(dir.file("bad.tsv"), kHeader + "\t某\t1MB\t玄幻\thttp://x.example/\n");
  // The bad row has an empty 书名, which is an error, so build exits with 1 before touching out.
  EXPECT_EQ(runPublish({"build", dir.file("bad.tsv"), "-o", out}).exitCode, 1);
  EXPECT_EQ(readFile(out), "old");
  writeFile(dir.file("good.tsv"), kHeader + kGood);
  // A clean list replaces the whole old file, so the reader sees only the new row.
  EXPECT_EQ(runPublish({"build", dir.file("good.tsv"), "-o", out}).exitCode, 0);
  EXPECT_EQ(readerRows(out), std::vector<std::string>{"天书\t某\t1MB\t玄幻\thttp://dl.example.com/t.zip"});
}

// A script reads the same report as JSON, whatever stopped the build.
TEST(Build, JsonReport) {
  TempDir dir;
  // The second row has a category outside the sixteen and a mailto: address. Both are warnings,
  // not errors, so the catalogue is still written.
  writeFile(dir.file("good.tsv"), kHeader + kGood + "天书二\t某\t1MB\t其他\tmailto:x@example.com\n");
  writeFile(dir.file("bad.tsv"), kHeader + "\t某\t1MB\t玄幻\thttp://x.example/\n");
  writeFile(dir.file("broken.tsv"), kHeader + "\xFF\n");
  const PublishRun good = runPublish({"build", dir.file("good.tsv"), "-o", dir.file("db1.mdb"), "--json"});
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_TRUE(good.json()["written"].toBool());
  EXPECT_EQ(good.json()["books"].toInt(), 2);
  EXPECT_EQ(findingKinds(good.json()["warnings"].toArray()),
            (std::vector<std::string>{"uncategorised-books:1", "addresses-not-opened:1"}));
  const PublishRun bad = runPublish({"build", dir.file("bad.tsv"), "-o", dir.file("bad.mdb"), "--json"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_FALSE(bad.json()["written"].toBool());
  EXPECT_EQ(findingKinds(bad.json()["errors"].toArray()), std::vector<std::string>{"no-title:1"});
  const PublishRun broken = runPublish({"build", dir.file("broken.tsv"), "-o", dir.file("broken.mdb"), "--json"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_FALSE(broken.json()["ok"].toBool());
  EXPECT_NE(str(broken.json()["errors"].toArray()[0].toObject()["message"].toString()).find("line 2, byte 1"),
            std::string::npos);
  // --json does not silence stderr: the failure still writes exactly one error line.
  EXPECT_EQ(broken.errorLines().size(), 1u);
  // Neither failed build may leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("bad.mdb")) || std::filesystem::exists(dir.file("broken.mdb")));
}

// A publisher at a terminal sees both passes go by; a log gets no progress line.
TEST(Build, ProgressLineOnlyOnATerminal) {
  TempDir dir;
  std::string list = kHeader;
  // 20000 rows give both passes enough work to draw their progress bars.
  for (int i = 0; i < 20000; ++i)
    list += "书" + std::to_string(i) + "\t某\t1MB\t玄幻\thttp://dl.example.com/" + std::to_string(i) + "\n";
  writeFile(dir.file("books.tsv"), list);
  const PublishRun run = runPublishOnTerminal({"build", dir.file("books.tsv"), "-o", dir.file("db1.mdb")});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // Each pass redraws its bar with '\r' at the start of the line.
  EXPECT_NE(run.out.find("\rchecking the book list ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\rwriting the catalogue ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("20000 books from"), std::string::npos) << run.out;
  const PublishRun logged = runPublish({"build", dir.file("books.tsv"), "-o", dir.file("db1.mdb")});
  EXPECT_EQ(logged.exitCode, 0);
  // Without a terminal, stderr stays empty, so no progress line is written there.
  EXPECT_TRUE(logged.err.empty()) << logged.err;
}

}  // namespace
}  // namespace tomeferry::testing
