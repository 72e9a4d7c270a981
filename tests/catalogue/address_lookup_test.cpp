/*
 * Tests that lookupDownloadAddress gives the address of the first row whose title and author both
 * equal the typed GBK bytes, and the empty text when no row matches, the address memo is NULL or
 * the table has no address column. The cases cover a trailing space, quote characters typed as
 * text, a 255-character title and a 20,010-byte memo address. The memo address is read through the
 * driver's cursor with both page-read modes as well as through the public lookup.
 */
#include "catalogue/address_lookup.h"

#include <gtest/gtest.h>

#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

// Held as UTF-8 and turned into GBK by gbk before the lookup, so an empty address here expects
// that no row matches.
struct LookupCase {
  const char* title;    // UTF-8
  const char* author;   // UTF-8
  const char* address;  // UTF-8
};

TEST(AddressLookup, GivesTheAddressOfTheFirstRowWithThatTitleAndAuthor) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue.mdb");
  const LookupCase cases[] = {
      {"星辰变", "我吃西红柿", "http://dl.example.com/xuanhuan/xcb.zip"},  // rows 2 and 3: the first wins
      {"星辰变", "佚名", "http://dl.example.com/xuanhuan/xcb-fan.zip"},
      {"龍族", "江南", "http://dl.example.com/xuanhuan/longzu.zip"},
      {"诡秘之主 ", "爱潜水的乌贼", "http://dl.example.com/xuanhuan/gmzz.zip"},
      {"诡秘之主", "爱潜水的乌贼", ""},
      {"冰与火之歌", "乔治·马丁", "http://dl.example.com/qihuan/bingyuhuo.zip"},
      {"乗风破浪", "佚名", "http://dl.example.com/dushi/cfpl.zip"},
      {"何以笙箫默", "顾漫", "http://dl.example.com/yanqing/何以笙箫默.zip"},
      {"Bob's Game", "Bob", "http://dl.example.com/youxi/bobs-game.zip"},
      {"三体", "刘慈欣", "https://secure.example.org/kehuan/santi.zip"},
      {"鬼吹灯", "天下霸唱", "file:///etc/passwd"},
      {"微微一笑很倾城", "顾漫", ""},
      {"", "佚名", "http://dl.example.com/jingdian/untitled.zip"},
      {"三体", "", ""},
      {"' or ''='", "' or ''='", ""},
      {"斗破苍穹' and '1'='1", "天蚕土豆", ""},
      {"a'b", "", ""},
  };
  // No trimming or loose matching takes place: "诡秘之主 " with its trailing space finds its row,
  // while "诡秘之主" without it gives "".
  for (const LookupCase& c : cases)
    EXPECT_EQ(lookupDownloadAddress(path, gbk(c.title), gbk(c.author)), gbk(c.address)) << c.title << " / " << c.author;
}

TEST(AddressLookup, A255CharacterTitleIsLookedUpWhole) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue-long-title.mdb");
  // Row 25 of the .tsv, already in GBK, so its 255 characters take 510 bytes.
  std::string title = test::readRows("catalogue-long-title.tsv").at(25).title;
  EXPECT_EQ(lookupDownloadAddress(path, title, gbk("佚名")), "http://dl.example.com/misc/wmzs.zip");
  // substr counts bytes, so this is half the title: a lookup cut to 255 bytes would wrongly find
  // the row.
  EXPECT_EQ(lookupDownloadAddress(path, title.substr(0, 255), gbk("佚名")), "");
}

TEST(AddressLookup, AMemoAddressIsReadWhole) {
  // 20,010 bytes in GBK, on six pages of their own: more than mdbtools' bind size.
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue-memo-address.mdb");
  std::string expected = "http://dl.example.com/";
  // 22 bytes of prefix, plus 9990 two-byte characters (19,980 bytes), plus 8 bytes of "/end.zip"
  // gives the 20,010 bytes named above.
  for (int i = 0; i < 9990; ++i) expected += gbk("书");
  expected += "/end.zip";
  // Both ways of reading pages must return the memo in full, not cut at the bind size.
  for (access::PageReads reads : {access::PageReads::FromMemory, access::PageReads::FromDisk}) {
    std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path, reads);
    ASSERT_TRUE(connection);
    std::unique_ptr<access::Cursor> cursor = connection->run(lookupStatement(gbk("斗破苍穹"), gbk("天蚕土豆")));
    ASSERT_FALSE(cursor->atEnd());
    // Comparing sizes first makes a cut-short read show up as a plain length mismatch.
    EXPECT_EQ(cursor->text(0).size(), expected.size());
    EXPECT_EQ(cursor->text(0), expected);
  }
  EXPECT_EQ(lookupDownloadAddress(path, gbk("斗破苍穹"), gbk("天蚕土豆")), expected);
  // A NULL memo reads as the empty text, the same as no matching row.
  EXPECT_EQ(lookupDownloadAddress(path, gbk("星辰变"), gbk("我吃西红柿")), "");  // NULL memo
}

TEST(AddressLookup, AMissingAddressColumnGivesTheEmptyAddress) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue-no-address.mdb");
  EXPECT_EQ(lookupDownloadAddress(path, gbk("斗破苍穹"), gbk("天蚕土豆")), "");
}

}  // namespace
}  // namespace tomeferry::catalogue
