// Catalogue texts holding characters GBK lacks are read as stored, so that two books that
// differ only in such characters stay two books.
#include <gtest/gtest.h>

#include "access/catalogue_driver.h"
#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"
#include "platform/text_encoding.h"

namespace tomeferry::catalogue {
namespace {

std::string text(const char* utf8) { return platform::utf8ToGb18030(utf8); }

TEST(TextsBeyondGbk, Jet4BooksAreListedAndLookedUpAsStored) {
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "catalogue-beyond-gbk.mdb");
  struct Book {
    const char* title;
    const char* author;
    const char* opened;  // the address a download of the listed row opens
  };
  const Book books[] = {
      {"星辰😀", "天蚕土豆", "http://dl.example.com/emoji.zip"},
      {"星辰𠀀", "天蚕土豆", "http://dl.example.com/ext-b.zip"},
      {"หนังสือ", "ผู้เขียน", "http://dl.example.com/thai.zip"},
      {"星辰😀", "天蚕土豆", "http://dl.example.com/emoji.zip"},  // the same book twice: the first row's
      {"孤帆€", "某", "http://dl.example.com/euro.zip"},
      {"孤帆?", "某", "http://dl.example.com/question.zip"},
      // Half a character (a lone surrogate) reads as '?', as Windows converts it, so this row
      // cannot be told from the one before.
      {"孤帆?", "某", "http://dl.example.com/question.zip"},
  };
  test::RecordingBookList list;
  listBooks(path, categoryStatement(text("玄幻")), list);
  ASSERT_EQ(list.rows.size(), std::size(books));
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const BookRow& row = list.rows[i];
    EXPECT_EQ(row.title, text(books[i].title)) << "row " << i + 1 << ": " << platform::gbkToUtf8(row.title);
    EXPECT_EQ(row.author, text(books[i].author)) << "row " << i + 1;
    EXPECT_EQ(lookupDownloadAddress(path, row.title, row.author), books[i].opened) << "row " << i + 1;
  }

  // A compressed text of 508 characters, each four bytes in GB18030, is read whole.
  test::RecordingBookList compressed;
  listBooks(path, categoryStatement(text("奇幻")), compressed);
  ASSERT_EQ(compressed.rows.size(), 1u);
  std::string copyrights;
  for (int i = 0; i < 508; ++i) copyrights += "\x81\x30\x84\x38";  // ©
  EXPECT_EQ(compressed.rows[0].title, copyrights);
  EXPECT_EQ(lookupDownloadAddress(path, copyrights, text("某")), "http://dl.example.com/copyright.zip");

  // A title typed in the search field matches the one book that holds it.
  test::RecordingBookList found;
  listBooks(path, titleStatement(text("星辰𠀀")), found);
  ASSERT_EQ(found.rows.size(), 1u);
  EXPECT_EQ(found.rows[0].title, text("星辰𠀀"));
}

// Access 97 stores the bytes of code page 936: its euro sign 0x80 and its user-defined
// characters, which glibc's GBK refuses, are what Windows shows and what a row is found by.
TEST(TextsBeyondGbk, Access97TextsAreReadAsWindowsShowsThem) {
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "catalogue-jet3-cp936.mdb");
  // 书, the euro sign (code page 936's single byte 0x80), the first user-defined character.
  EXPECT_EQ(platform::gbkToUtf8("\xCA\xE9\x80\xAA\xA1"
                                "bc"),
            "书€\uE000bc");
  // Read, the euro sign takes GB18030's form, the form a typed one takes; the rest stays as stored.
  const std::string read =
      "\xCA\xE9\xA2\xE3\xAA\xA1"
      "bc";
  EXPECT_EQ(platform::utf8ToGb18030("书€\uE000bc"), read);
  for (access::PageReads reads : {access::PageReads::FromMemory, access::PageReads::FromDisk}) {
    const auto connection = access::openCatalogue(path, reads);
    ASSERT_TRUE(connection);
    std::vector<std::string> values;
    for (auto cursor = connection->run({names::table(), {"A"}, {}}); !cursor->atEnd(); cursor->next())
      values.push_back(cursor->text(0));
    EXPECT_EQ(values, (std::vector<std::string>{"a", read}));
    const auto found = connection->run({names::table(), {"B"}, {{"A", read}}});
    ASSERT_FALSE(found->atEnd());
    EXPECT_EQ(found->text(0), test::gbk("斗破苍穹x"));
  }
}

}  // namespace
}  // namespace tomeferry::catalogue
