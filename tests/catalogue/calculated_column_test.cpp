// Calculated columns (Access 2010 and later) store the value worked out from their expression
// behind a header of its own; a reader reads that value, as Access shows it, never the header.
#include <gtest/gtest.h>

#include "access/catalogue_driver.h"
#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

class CalculatedColumns : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue-calculated-V2010.accdb");
};

TEST_F(CalculatedColumns, ListingSearchAndLookupReadTheStoredValue) {
  test::RecordingBookList fantasy;
  listBooks(path, categoryStatement(gbk("玄幻")), fantasy);
  ASSERT_EQ(fantasy.rows.size(), 2u);
  EXPECT_EQ(fantasy.rows[0].title, gbk("斗破苍穹"));
  EXPECT_EQ(fantasy.rows[0].size, "5120KB");
  EXPECT_EQ(fantasy.rows[1].size, "3890KB");
  EXPECT_EQ(lookupDownloadAddress(path, gbk("天龙八部"), gbk("金庸")), "http://dl.example.com/wuxia/tlbb.zip");
  EXPECT_TRUE(isCatalogueFile(path));
}

TEST_F(CalculatedColumns, EveryKindReadsAsItsTextAndCompares) {
  auto connection = access::openCatalogue(path);
  ASSERT_TRUE(connection);
  auto cursor = connection->run({names::table(),
                                 {gbk("书名"), gbk("字节"), gbk("简介"), gbk("大小")},
                                 {{gbk("下载地址"), "http://dl.example.com/xuanhuan/xcb.zip"}}});
  ASSERT_FALSE(cursor->atEnd());
  EXPECT_EQ(cursor->text(0), gbk("星辰变"));
  EXPECT_EQ(cursor->text(1), "3983360");                    // Long Integer
  EXPECT_EQ(cursor->text(2), gbk("星辰变，我吃西红柿著"));  // Memo
  EXPECT_EQ(cursor->text(3), "3890KB");
  cursor->next();
  EXPECT_TRUE(cursor->atEnd());
}

TEST_F(CalculatedColumns, AreDescribedWithTheLengthTheirValuesMayHave) {
  auto connection = access::openCatalogue(path);
  ASSERT_TRUE(connection);
  for (const access::ColumnDescription& column : connection->columns(names::table())) {
    if (column.name == names::size()) {
      EXPECT_TRUE(column.isCalculated);
      EXPECT_EQ(column.maxCharacters, 50u);
    }
    if (column.name == names::title()) {
      EXPECT_FALSE(column.isCalculated);
      EXPECT_EQ(column.maxCharacters, 255u);
    }
  }
  // Their stored units begin with the header: the stored-text reading is not for them.
  EXPECT_FALSE(connection->scanStoredTexts(names::table(), {names::title(), names::size()}));
  EXPECT_TRUE(connection->scanStoredTexts(names::table(), {names::title(), names::author()}));
}

}  // namespace
}  // namespace tomeferry::catalogue
