// Catalogues as Access and its users leave them: rows moved by an edit, a row count left
// wrong, and the downloads cut short that must still be told from them.
#include <gtest/gtest.h>

#include <sstream>

#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

// real/dupmove-V2003.tsv: the rows in table order as Access delivers them; cells are
// category, title, author, size, address, ID.
struct TableRow {
  std::string category, title, author, size, address, id;
};

std::vector<TableRow> tableOrder() {
  std::istringstream lines(test::readFile(test::testData("real/dupmove-V2003.tsv")));
  std::vector<TableRow> rows;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(gbk(cell));
    if (cells.size() == 6) rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]});
  }
  return rows;
}

std::vector<std::string> column(access::Cursor& cursor) {
  std::vector<std::string> values;
  for (; !cursor.atEnd(); cursor.next()) values.push_back(cursor.text(0));
  return values;
}

TEST(AccessWritten, AMovedRowComesAtItsPlaceInTableOrder) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "real/dupmove-V2003.mdb");
  std::vector<TableRow> expected = tableOrder();
  ASSERT_EQ(expected.size(), 502u);

  // Row 1 was edited and moved; row 502 has the same title and author: the first wins.
  EXPECT_EQ(lookupDownloadAddress(path, gbk("星辰变"), gbk("我吃西红柿")), expected.front().address);
  EXPECT_EQ(expected.front().address.rfind("http://dl.example.com/first.zip?edited=", 0), 0u);

  test::RecordingBookList list;
  listBooks(path, categoryStatement(gbk("玄幻")), list);
  std::vector<BookRow> fantasy;
  for (const TableRow& row : expected)
    if (row.category == gbk("玄幻")) fantasy.push_back({row.title, row.author, row.size});
  ASSERT_EQ(list.rows.size(), fantasy.size());
  for (std::size_t i = 0; i < fantasy.size(); ++i) {
    EXPECT_EQ(list.rows[i].title, fantasy[i].title) << i;
    EXPECT_EQ(list.rows[i].author, fantasy[i].author) << i;
    EXPECT_EQ(list.rows[i].size, fantasy[i].size) << i;
  }

  // Every row exactly once, read from memory or page by page.
  std::vector<std::string> ids;
  for (const TableRow& row : expected) ids.push_back(row.id);
  for (access::PageReads reads : {access::PageReads::FromMemory, access::PageReads::FromDisk}) {
    std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path, reads);
    ASSERT_TRUE(connection);
    std::unique_ptr<access::Cursor> all = connection->run({gbk("书库"), {"ID"}, {}});
    EXPECT_EQ(column(*all), ids);
  }
  EXPECT_TRUE(isCatalogueFile(path));
}

TEST(AccessWritten, AStaleRowCountDoesNotRefuseAWholeCatalogue) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "real/stale-count-plus1.mdb");
  EXPECT_TRUE(isCatalogueFile(path));
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path);
  ASSERT_TRUE(connection);
  std::unique_ptr<access::Cursor> all = connection->run({gbk("书库"), {"ID"}, {}});
  std::vector<std::string> ids = column(*all);
  EXPECT_EQ(ids.size(), 2817u);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(AccessWritten, ADamagedPropertyBlobDoesNotStopTheReading) {
  // Access keeps every object's properties in blobs on long-value pages. One byte changed
  // on page 16 made mdbtools' catalogue reading crash (2864) or print without end (3412).
  // The catalogue does not need them.
  for (std::size_t offset : {2864, 3412}) {
    std::string bytes = test::readFile(test::testData("real/dupmove-V2003.mdb"));
    bytes.at(16 * 4096 + offset) = static_cast<char>(offset == 2864 ? 0xFE : 0xF7);
    test::TempDir dir;
    std::string path = dir.file("db1.mdb");
    test::writeFile(path, bytes);
    EXPECT_EQ(lookupDownloadAddress(path, gbk("星辰变"), gbk("我吃西红柿")), tableOrder().front().address) << offset;
    EXPECT_TRUE(isCatalogueFile(path)) << offset;
  }
}

// A download that stops early leaves whole pages or a part of one; either way the
// catalogue it leaves must never be installed.
TEST(AccessWritten, EveryCutShortCopyIsRefused) {
  for (const char* name : {"catalogue.mdb", "real/dupmove-V2003.mdb", "real/stale-count-plus1.mdb"}) {
    std::string whole = test::readFile(test::testData(name));
    test::TempDir dir;
    std::string path = dir.file("db1.mdb");
    test::writeFile(path, whole);
    ASSERT_TRUE(isCatalogueFile(path)) << name;
    constexpr std::size_t kPage = 4096;
    for (std::size_t cut = 0; cut < whole.size(); cut += kPage) {
      for (std::size_t length : {cut, cut + 1000}) {
        test::writeFile(path, std::string_view(whole).substr(0, length));
        EXPECT_FALSE(isCatalogueFile(path)) << name << " cut at " << length;
      }
    }
  }
}

}  // namespace
}  // namespace tomeferry::catalogue
