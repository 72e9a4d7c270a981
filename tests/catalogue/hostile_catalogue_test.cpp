// Catalogues changed by hand to crash or hang a reader, as a catalogue package could carry
// them (tests/data/hostile, each the sample catalogue changed in one place). The install
// check refuses every one the reader cannot read whole; a reader that already has one lists
// the rows it can read, quickly, and never crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "access/catalogue_driver.h"
#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::CatalogueRow;
using test::gbk;

// The rows of the sample catalogue as a reader of `file` should see them: `missing` ids
// are not there, and the titles of `noTitle` ids read as "".
std::vector<CatalogueRow> sampleRows(const std::vector<int>& missing, const std::vector<int>& noTitle) {
  std::vector<CatalogueRow> rows;
  for (CatalogueRow row : test::readRows("catalogue.tsv")) {
    if (std::find(missing.begin(), missing.end(), row.id) != missing.end()) continue;
    if (std::find(noTitle.begin(), noTitle.end(), row.id) != noTitle.end()) row.title.clear();
    rows.push_back(row);
  }
  return rows;
}

struct HostileCase {
  const char* file;
  bool installable;
  std::vector<int> missing;  // rows the reader cannot read
  std::vector<int> noTitle;  // rows whose title the reader cannot read
};

const HostileCase kCases[] = {
    // 书名 is a Memo; row 1's value ends before it starts (and states 16 MiB in the row), so
    // the row's values overlap: the row cannot be read.
    {"hostile/memo-title-negative-length.mdb", false, {1}, {}},
    // MSysObjects' Name is a Memo whose chain of empty pieces points back at itself.
    {"hostile/msys-name-memo-loop-0byte.mdb", false, {}, {}},
    // A title that states 16 MiB in a looping chain of 1-byte pieces.
    {"hostile/memo-title-loop-1byte.mdb", false, {}, {1}},
    // Row 4's overflow pointer points at itself: the row is lost, and the table is not whole.
    {"hostile/ovf-self.mdb", false, {4}, {}},
    // Row 4 moved to a later slot of its own page: a sound file, each row once at its place.
    {"hostile/ovf-same-page.mdb", true, {}, {}},
};

std::vector<std::vector<std::string>> allRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  auto connection = access::openCatalogue(path);
  if (!connection) return rows;
  const std::vector<std::string> columns = {names::title(), names::author(), names::size(), names::category(),
                                            names::downloadAddress()};
  for (auto cursor = connection->run({names::table(), columns, {}}); !cursor->atEnd(); cursor->next())
    rows.push_back({cursor->text(0), cursor->text(1), cursor->text(2), cursor->text(3), cursor->text(4)});
  return rows;
}

TEST(HostileCatalogue, TheInstallCheckRefusesWhatTheReaderCannotReadWhole) {
  for (const HostileCase& c : kCases) {
    test::TempDir dir;
    EXPECT_EQ(isCatalogueFile(test::copyFixture(dir, c.file)), c.installable) << c.file;
  }
}

TEST(HostileCatalogue, AReaderListsTheRowsItCanReadInTableOrder) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.file);
    test::TempDir dir;
    const std::string path = test::copyFixture(dir, c.file);
    const std::vector<CatalogueRow> expected = sampleRows(c.missing, c.noTitle);

    std::vector<std::vector<std::string>> wanted;
    for (const CatalogueRow& row : expected)
      wanted.push_back({row.title, row.author, row.size, row.category, row.address});
    EXPECT_EQ(allRows(path), wanted);

    test::RecordingBookList fantasy;
    listBooks(path, categoryStatement(gbk("玄幻")), fantasy);
    std::vector<std::string> titles, wantedTitles;
    for (const BookRow& row : fantasy.rows) titles.push_back(row.title);
    for (const CatalogueRow& row : expected)
      if (row.category == gbk("玄幻")) wantedTitles.push_back(row.title);
    EXPECT_EQ(titles, wantedTitles);

    for (const CatalogueRow& book : test::readRows("catalogue.tsv")) {
      std::string address;
      for (const CatalogueRow& row : expected)
        if (row.title == book.title && row.author == book.author) {
          address = row.address;
          break;
        }
      EXPECT_EQ(lookupDownloadAddress(path, book.title, book.author), address) << book.id;
    }
  }
}

// ovf-same-page.mdb with row 4's pointer (4 bytes at 0xE75 of page 27: row, then page in 3
// bytes) or the flags of a slot changed: a pointer to anything but a moved row's data loses
// row 4, and the table is not whole.
TEST(HostileCatalogue, APointerToAnythingButAMovedRowsDataIsDamage) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kPointer = 27 * kPage + 0xE75;
  constexpr std::size_t kSlot26Flags = 27 * kPage + 14 + 2 * 26 + 1;  // high byte of slot 26's offset
  struct Patch {
    const char* what;
    std::size_t at;
    std::string bytes;
  };
  const Patch patches[] = {
      {"to itself", kPointer, std::string("\x03\x1B\x00\x00", 4)},
      {"to a live row of the table", kPointer, std::string("\x05\x1B\x00\x00", 4)},
      {"to another pointer", kSlot26Flags, std::string("\x43", 1)},  // slot 26: 0x8000 becomes 0x4000
      {"to a live row of another table", kPointer, std::string("\x00\x0E\x00\x00", 4)},  // MSysObjects' page 14
      {"past the end of the file", kPointer, std::string("\x00\x00\x01\x00", 4)},
  };
  const std::vector<CatalogueRow> withoutRow4 = sampleRows({4}, {});
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.what);
    test::TempDir dir;
    std::string bytes = test::readFile(test::testData("hostile/ovf-same-page.mdb"));
    bytes.replace(patch.at, patch.bytes.size(), patch.bytes);
    const std::string path = dir.file("db1.mdb");
    test::writeFile(path, bytes);
    EXPECT_FALSE(isCatalogueFile(path));
    std::vector<std::string> titles, wanted;
    for (const std::vector<std::string>& row : allRows(path)) titles.push_back(row[0] + "/" + row[1]);
    for (const CatalogueRow& row : withoutRow4) wanted.push_back(row.title + "/" + row.author);
    EXPECT_EQ(titles, wanted);
  }
}

// memo-title-loop-1byte.mdb with row 1's title made a sound memo of one piece (its stated
// length cut to 1 byte, so the piece's link back to itself is never followed), and then row
// 2's title pointed at that same piece. No piece of a sound file belongs to two values: one
// that does could make every value of a large file walk the same long chain.
TEST(HostileCatalogue, AMemoPieceTwoValuesShareIsDamage) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kRow1Title = 27 * kPage + 3959 + 6;  // the 12-byte memo header
  constexpr std::size_t kRow2Title = 27 * kPage + 3816 + 6;
  std::string sound = test::readFile(test::testData("hostile/memo-title-loop-1byte.mdb"));
  sound.replace(kRow1Title, 3, std::string("\x01\x00\x00", 3));
  std::string shared = sound;
  shared.replace(kRow2Title, 12, sound.substr(kRow1Title, 12));

  test::TempDir dir;
  const std::string soundPath = dir.file("sound.mdb"), sharedPath = dir.file("shared.mdb");
  test::writeFile(soundPath, sound);
  test::writeFile(sharedPath, shared);
  EXPECT_TRUE(isCatalogueFile(soundPath));
  EXPECT_FALSE(isCatalogueFile(sharedPath));
  const std::vector<std::vector<std::string>> soundRows = allRows(soundPath), sharedRows = allRows(sharedPath);
  ASSERT_EQ(soundRows.size(), 26u);
  ASSERT_EQ(sharedRows.size(), 26u);
  EXPECT_EQ(soundRows[1][0], gbk("星辰变"));
  EXPECT_EQ(sharedRows[0][0], soundRows[0][0]);  // the first value to read the piece has it
  EXPECT_EQ(sharedRows[1][0], "");
  EXPECT_EQ(sharedRows[2][0], gbk("星辰变"));
}

// Row 1 of a file Access wrote, its data moved to slot 20 of its own page: Jackcess (an
// independent reader) lists 501 rows, the moved data at row 1's place and not at slot 20's.
TEST(HostileCatalogue, ARowMovedWithinItsPageComesOnceAtItsPlace) {
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "hostile/dupmove-same-page-V2003.mdb");
  std::vector<std::vector<std::string>> wanted;
  std::istringstream lines(test::readFile(test::testData("hostile/dupmove-same-page-V2003.tsv")));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;  // 类型 书名 作者 大小 下载地址, UTF-8
    std::size_t begin = 0;
    for (std::size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1)
      cells.push_back(gbk(line.substr(begin, tab - begin)));
    cells.push_back(gbk(line.substr(begin)));
    wanted.push_back({cells.at(1), cells.at(2), cells.at(3), cells.at(0), cells.at(4)});
  }
  ASSERT_EQ(wanted.size(), 501u);
  EXPECT_EQ(allRows(path), wanted);
  EXPECT_TRUE(isCatalogueFile(path));
}

}  // namespace
}  // namespace tomeferry::catalogue
