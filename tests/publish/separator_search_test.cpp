// The separator is found wherever it lies in a file, also across the search's reads.
#include <gtest/gtest.h>

#include "publish/separator_search.h"
#include "test_files.h"

namespace tomeferry::publish {
namespace {

TEST(SeparatorSearch, FindsEveryOccurrenceAtItsOffset) {
  constexpr std::uint64_t kRead = 1u << 20;  // the search reads this much at a time
  struct Case {
    std::uint64_t size;
    std::vector<std::uint64_t> at;
  };
  const Case cases[] = {
      {100, {}},
      {100, {0}},
      {100, {91}},  // ends the file
      {3 * kRead, {kRead - 9, kRead}},
      {3 * kRead, {5, 2 * kRead + 3, 3 * kRead - 9}},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    std::string bytes(c.size, 'a');  // every byte a candidate start
    for (std::uint64_t at : c.at) bytes.replace(at, 9, "aaaaaxxxx");
    testing::writeFile(dir.file("f"), bytes);
    const SeparatorSearch all = findSeparators(dir.file("f"), 100);
    EXPECT_TRUE(all.readable);
    EXPECT_EQ(all.count, c.at.size());
    EXPECT_EQ(all.offsets, c.at);
    const SeparatorSearch one = findSeparators(dir.file("f"), 1);
    EXPECT_EQ(one.count, c.at.size());
    EXPECT_EQ(one.offsets.size(), std::min<std::size_t>(1, c.at.size()));
  }
  EXPECT_FALSE(findSeparators("/nonexistent/file", 1).readable);
}

// Wherever a read ends, a separator across it is found once: runs of separators around the
// first two read sizes, shifted through every position.
TEST(SeparatorSearch, AcrossReads) {
  constexpr std::uint64_t kRead = 1u << 20;
  testing::TempDir dir;
  for (std::uint64_t shift = 0; shift < 9; ++shift) {
    std::string file(2 * kRead + 64, 'a');
    std::vector<std::uint64_t> expected;
    for (std::uint64_t boundary : {kRead, 2 * kRead}) {
      for (std::uint64_t k = 0; k < 4; ++k) {
        const std::uint64_t at = boundary - 16 + shift + 9 * k;
        file.replace(at, 9, "aaaaaxxxx");
        expected.push_back(at);
      }
    }
    testing::writeFile(dir.file("f"), file);
    EXPECT_EQ(findSeparators(dir.file("f"), 100).offsets, expected) << "shift " << shift;
  }
}

}  // namespace
}  // namespace tomeferry::publish
