// A table walked with the walk's own reading of rows and walked with mdb_read_row give the same
// rows, with every column's value in the same place, and the same verdict on the table's health:
// on every fixture, on copies damaged inside their data pages, and on the system table, whose
// rows hold fixed columns, flags and memos beside the texts.
#include <gtest/gtest.h>

#include <random>

#include "access/mdb_row_walk.h"
#include "access/mdb_session.h"
#include "access/mdb_table_definition.h"
#include "catalogue/catalogue_names.h"
#include "catalogue_fixtures.h"

namespace tomeferry::access::mdb {
namespace {

// One walk of `table` in `path`, with or without its own reading of rows.
class Walk {
 public:
  Walk(const std::string& path, const std::string& table, bool own)
      : session_(Session::open(path, 0, true)),
        definition_(session_ ? session_->findTable(table) : nullptr, session_ ? session_->pageCount() : 0) {
    if (definition_.get() != nullptr)
      walk_ = std::make_unique<RowWalk>(definition_.get(), session_->pageCount(), nullptr, session_->pageFile(), own);
  }
  bool ready() const { return walk_ != nullptr; }
  RowWalk& walk() { return *walk_; }
  MdbTableDef* table() const { return definition_.get(); }

 private:
  std::shared_ptr<Session> session_;
  TableDefinition definition_;
  std::unique_ptr<RowWalk> walk_;
};

// Returns the number of rows both walks gave.
std::size_t expectSameWalks(const std::string& path, const std::string& table, const std::string& name) {
  Walk own(path, table, true);
  Walk library(path, table, false);
  EXPECT_EQ(own.ready(), library.ready()) << name;
  if (!own.ready() || !library.ready()) return 0;
  std::size_t rows = 0;
  for (;; ++rows) {
    const bool more = own.walk().next();
    EXPECT_EQ(more, library.walk().next()) << name << " row " << rows;
    if (!more) break;
    EXPECT_EQ(own.walk().placePage(), library.walk().placePage()) << name << " row " << rows;
    EXPECT_EQ(own.walk().placeSlot(), library.walk().placeSlot()) << name << " row " << rows;
    for (guint i = 0; i < own.table()->columns->len; ++i) {
      const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(library.table()->columns, i));
      const auto [ownStart, ownLength] = own.walk().value(i);
      EXPECT_EQ(ownLength, column->cur_value_len) << name << " row " << rows << " column " << column->name;
      EXPECT_EQ(library.walk().value(i).second, column->cur_value_len) << name;
      if (column->col_type != MDB_BOOL) {
        EXPECT_EQ(ownStart, column->cur_value_start) << name << " row " << rows << " column " << column->name;
      }
    }
  }
  EXPECT_EQ(own.walk().damaged(), library.walk().damaged()) << name;
  return rows;
}

const char* const kFixtures[] = {
    "catalogue.mdb",
    "catalogue-new.mdb",
    "catalogue-long-title.mdb",
    "catalogue-beyond-gbk.mdb",
    "catalogue-no-address.mdb",
    "catalogue-memo-address.mdb",
    "catalogue-numeric-size.mdb",
    "catalogue-calculated-V2010.accdb",
    "real/dupmove-V2003.mdb",
    "real/stale-count-plus1.mdb",
    "hostile/dupmove-same-page-V2003.mdb",
    "hostile/memo-title-loop-1byte.mdb",
    "hostile/memo-title-negative-length.mdb",
    "hostile/msys-name-memo-loop-0byte.mdb",
    "hostile/ovf-same-page.mdb",
    "hostile/ovf-self.mdb",
};

TEST(RowCrack, ReadsEveryFixtureAsTheLibraryDoes) {
  for (const char* fixture : kFixtures) {
    const std::string path = test::testData(fixture);
    const std::size_t books = expectSameWalks(path, catalogue::names::table(), fixture);
    EXPECT_GT(books, 0u) << fixture;
    EXPECT_GT(expectSameWalks(path, "MSysObjects", std::string(fixture) + " MSysObjects"), 0u) << fixture;
  }
}

TEST(RowCrack, ReadsDamagedRowsAsTheLibraryDoes) {
  // Bytes changed inside the rows of data pages: row counts, offsets, column counts, null
  // masks and value offsets all take arbitrary values, one or a few at a time.
  constexpr std::size_t kPage = 4096;
  std::mt19937 random(5);
  for (const char* fixture : {"catalogue.mdb", "catalogue-memo-address.mdb", "real/dupmove-V2003.mdb"}) {
    const std::string good = test::readFile(test::testData(fixture));
    std::vector<std::size_t> dataPages;
    for (std::size_t page = 1; page < good.size() / kPage; ++page)
      if (good[page * kPage] == 0x01) dataPages.push_back(page);
    ASSERT_FALSE(dataPages.empty()) << fixture;
    for (int i = 0; i < 150; ++i) {
      test::TempDir dir;
      const std::string path = dir.file("db1.mdb");
      std::string bytes = good;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int n = 0; n < changes; ++n) {
        const std::size_t page = dataPages[random() % dataPages.size()];
        // Mostly the row offset table and the ends of rows, where a row's layout is stated.
        const std::size_t at = random() % 3 == 0 ? 14 + random() % 64 : random() % kPage;
        bytes[page * kPage + at] =
            static_cast<char>(random() % 4 == 0 ? bytes[page * kPage + at] ^ (1 << (random() % 8)) : random());
      }
      test::writeFile(path, bytes);
      const std::string name = std::string(fixture) + " case " + std::to_string(i);
      expectSameWalks(path, catalogue::names::table(), name);
      expectSameWalks(path, "MSysObjects", name + " MSysObjects");
    }
  }
}

}  // namespace
}  // namespace tomeferry::access::mdb
