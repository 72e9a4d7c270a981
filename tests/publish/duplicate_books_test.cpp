// The duplicate search keeps its table of keys flat and fills it a row late; a catalogue far
// larger or smaller than announced must still give every pair, in the order of its second row.
#include <gtest/gtest.h>

#include <string>

#include "publish/duplicate_books.h"

namespace tomeferry::publish {
namespace {

TEST(DuplicateBooks, FindsEveryRepeatedPairWhateverRoomWasReserved) {
  for (std::size_t reserved : {0u, 10u, 100000u}) {
    SCOPED_TRACE(reserved);
    DuplicateBooks books;
    books.reserve(reserved);
    for (std::size_t row = 1; row <= 3000; ++row) {
      std::string title = "title " + std::to_string(row), author = "author";
      if (row == 1700) title = "title 10";
      if (row == 2500) title = "title 1";
      if (row == 3000) title = "title 2999";                    // the last row repeats the one before it
      if (row == 2000) title = "title 20", author = "0author";  // the same bytes, split elsewhere
      books.add(row, title, author);
    }
    ASSERT_EQ(books.groupCount(), 3u);
    const std::vector<DuplicateBooks::Group> groups = books.groups(10);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, "title 10");
    EXPECT_EQ(groups[0].rows, (std::vector<std::size_t>{10, 1700}));
    EXPECT_EQ(groups[1].title, "title 1");
    EXPECT_EQ(groups[1].author, "author");
    EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{1, 2500}));
    EXPECT_EQ(groups[2].rows, (std::vector<std::size_t>{2999, 3000}));
    EXPECT_EQ(books.groups(2).size(), 2u);
  }
}

}  // namespace
}  // namespace tomeferry::publish
