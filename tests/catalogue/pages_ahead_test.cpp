// Runs of pages read ahead give each page's own bytes, whether the run was read in the
// background or when asked for, after jumps, at the end of the file and in a file cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "access/pages_ahead.h"
#include "catalogue_fixtures.h"

namespace tomeferry::access::mdb {
namespace {

constexpr std::size_t kPage = 64;

std::string pages(std::uint32_t count) {
  std::string bytes;
  for (std::uint32_t page = 0; page < count; ++page) bytes += std::string(kPage, static_cast<char>(page));
  return bytes;
}

bool holdsItself(const PagesAhead& ahead, std::uint32_t page) {
  if (!ahead.holds(page)) return false;
  const unsigned char* bytes = ahead.page(page);
  for (std::size_t i = 0; i < kPage; ++i)
    if (bytes[i] != static_cast<unsigned char>(page)) return false;
  return true;
}

TEST(PagesAhead, EachPageIsItsOwnInEveryOrder) {
  for (bool background : {false, true}) {
    test::TempDir dir;
    const std::string path = dir.file("pages");
    test::writeFile(path, pages(50));
    const int file = open(path.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    {
      PagesAhead ahead(file, kPage, 50, 8, background);
      EXPECT_FALSE(ahead.holds(0));
      // In order: each run follows the one before, as the background read guessed.
      for (std::uint32_t first = 1; first < 50; first += 8) {
        ASSERT_TRUE(ahead.read(first)) << background << " " << first;
        for (std::uint32_t page = first; page < std::min<std::uint32_t>(first + 8, 50); ++page)
          EXPECT_TRUE(holdsItself(ahead, page)) << background << " " << page;
        EXPECT_FALSE(ahead.holds(first + 8));
      }
      // Jumps, back and forth; the last run is cut by the file's end.
      for (std::uint32_t first : {20u, 3u, 45u, 4u, 5u}) {
        ASSERT_TRUE(ahead.read(first));
        EXPECT_TRUE(holdsItself(ahead, first));
        EXPECT_FALSE(ahead.holds(first - 1));
      }
      ASSERT_TRUE(ahead.read(45));
      EXPECT_TRUE(holdsItself(ahead, 49));
      EXPECT_FALSE(ahead.holds(50));
      EXPECT_FALSE(ahead.read(50));
      EXPECT_FALSE(ahead.holds(50));
    }
    {
      // Cut short after it was opened, half a page left at the end: a run read after the cut
      // holds what is left, and what is gone is not read.
      PagesAhead ahead(file, kPage, 50, 8, background);
      ASSERT_TRUE(ahead.read(16));
      ASSERT_EQ(truncate(path.c_str(), 30 * kPage + kPage / 2), 0);
      ASSERT_TRUE(ahead.read(24));
      EXPECT_TRUE(holdsItself(ahead, 24));
      ASSERT_TRUE(ahead.read(28));
      EXPECT_TRUE(holdsItself(ahead, 29));
      EXPECT_FALSE(ahead.holds(30));
      EXPECT_FALSE(ahead.read(30));
      EXPECT_FALSE(ahead.read(36));
    }
    close(file);
  }
}

}  // namespace
}  // namespace tomeferry::access::mdb
