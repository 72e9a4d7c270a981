// The two searches on catalogues whose index does not answer (texts the index does not hold
// as plain Text columns): the texts are read from the file afresh and matched as the index's
// are, with the same ranks and counts; and on an indexed one, the rows come from the index.
#include <gtest/gtest.h>

#include "catalogue/book_search.h"
#include "catalogue/catalogue_index.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

struct Searched {
  std::vector<std::string> titles;
  SearchOutcome outcome;
};

Searched searched(const std::string& path, SearchColumn column, const char* typed) {
  test::RecordingBookList list;
  Searched result;
  result.outcome = searchBooks(path, column, gbk(typed), list);
  EXPECT_EQ(list.removeCalls, 1);
  EXPECT_LE(list.appendCalls, 1);
  for (const BookRow& row : list.rows) result.titles.push_back(row.title);
  return result;
}

TEST(BookSearch, FileTheIndexDoesNotAnswerForIsSearchedTheSameWay) {
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "catalogue-numeric-size.mdb");  // 大小 is a number
  ASSERT_FALSE(currentIndex(path)->answers());
  const std::string dpcq = gbk("斗破苍穹"), xcb = gbk("星辰变"), pl = gbk("盘龙");

  Searched exact = searched(path, SearchColumn::Title, "斗破苍穹");
  EXPECT_EQ(exact.titles, std::vector<std::string>{dpcq});
  EXPECT_TRUE(exact.outcome.exact);

  Searched traditional = searched(path, SearchColumn::Title, "鬥破");
  EXPECT_EQ(traditional.titles, std::vector<std::string>{dpcq});
  EXPECT_FALSE(traditional.outcome.exact);
  EXPECT_EQ(traditional.outcome.beginning, 1u);

  Searched initials = searched(path, SearchColumn::Title, "XC");
  EXPECT_EQ(initials.titles, std::vector<std::string>{xcb});
  EXPECT_EQ(initials.outcome.initials, 1u);

  Searched contained = searched(path, SearchColumn::Author, "西红柿");
  EXPECT_EQ(contained.titles, (std::vector<std::string>{xcb, pl}));
  EXPECT_EQ(contained.outcome.containing, 2u);

  Searched fullPinyin = searched(path, SearchColumn::Author, "wochi");
  EXPECT_EQ(fullPinyin.titles, (std::vector<std::string>{xcb, pl}));
  EXPECT_EQ(fullPinyin.outcome.fullPinyin, 2u);

  for (const char* blank : {"", " ", "\xE3\x80\x80"}) {
    Searched none = searched(path, SearchColumn::Author, blank);
    EXPECT_TRUE(none.titles.empty()) << blank;
    EXPECT_TRUE(none.outcome.exact) << blank;
  }
  for (const char* odd : {"%", "*", "_", "'", "[", "\\", "' or 1=1 --"}) {
    Searched none = searched(path, SearchColumn::Title, odd);
    EXPECT_TRUE(none.titles.empty()) << odd;
    EXPECT_FALSE(none.outcome.exact) << odd;
  }
}

TEST(BookSearch, MissingCatalogueFindsNothing) {
  test::TempDir dir;
  const Searched none = searched((dir.path() / "db1.mdb").string(), SearchColumn::Title, "斗破");
  EXPECT_TRUE(none.titles.empty());
  EXPECT_EQ(none.outcome.partialRows(), 0u);
}

}  // namespace
}  // namespace tomeferry::catalogue
