/*
 * Checks the Unihan-derived tables the search code relies on. readingSetOf maps a code point to a
 * reading set, or a negative value when none is recorded; set i covers readingSets().syllables
 * from starts[i] up to starts[i + 1]. The tests also check that simplifiedOf folds in one step and
 * that codePointInfo folds full-width forms to lowercase ASCII.
 */
#include "search/unihan_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "search/character_table.h"

namespace tomeferry::search {
namespace {

// A negative set index means no reading, which gives an empty set.
std::set<std::string> readingsOf(char32_t c) {
  int set = readingSetOf(c);
  if (set < 0) return {};
  const ReadingSets& sets = readingSets();
  std::set<std::string> out;
  for (std::uint32_t s = sets.starts[set]; s < sets.starts[set + 1]; ++s) out.emplace(sets.syllables[s]);
  return out;
}

// std::includes needs both ranges sorted, which std::set guarantees; the second set is taken by
// value so a brace list can be passed.
bool includes(const std::set<std::string>& all, std::set<std::string> some) {
  return std::includes(all.begin(), all.end(), some.begin(), some.end());
}

TEST(UnihanTables, CoverTheUnifiedIdeographs) {
  // The characters of U+4E00-U+9FA5 (all of GBK's) have readings, but for a few that stand for
  // a unit of two syllables (兙 shike, 瓩 qianwa ...), for which Unihan records none.
  const std::set<char32_t> unitCharacters = {0x5159, 0x5161, 0x55E7, 0x685B, 0x70EA,
                                             0x74E7, 0x74F0, 0x74F1, 0x74FC, 0x7505};
  std::size_t read = 0;
  for (char32_t c = 0x4E00; c <= 0x9FA5; ++c) {
    if (readingSetOf(c) >= 0)
      ++read;
    else
      EXPECT_TRUE(unitCharacters.count(c)) << std::hex << static_cast<unsigned>(c);
  }
  // 0x9FA5 - 0x4E00 + 1 is 20902 characters; taking away the 10 unit characters leaves 20892 with
  // readings.
  EXPECT_EQ(read, 0x9FA5 - 0x4E00 + 1 - unitCharacters.size());
  EXPECT_GT(unihan::kReadCodePointCount, 40000u);  // the extensions too (㐀, 𠀀 ...)
  EXPECT_GE(readingSetOf(0x3400), 0);
  EXPECT_GE(readingSetOf(0x20000), 0);
}

TEST(UnihanTables, GiveEveryReading) {
  EXPECT_TRUE(includes(readingsOf(U'重'), {"zhong", "chong"}));
  EXPECT_TRUE(includes(readingsOf(U'长'), {"chang", "zhang"}));
  EXPECT_TRUE(includes(readingsOf(U'長'), {"chang", "zhang"}));
  EXPECT_TRUE(includes(readingsOf(U'都'), {"du", "dou"}));
  EXPECT_TRUE(includes(readingsOf(U'行'), {"xing", "hang"}));
  EXPECT_TRUE(includes(readingsOf(U'了'), {"le", "liao"}));
  EXPECT_TRUE(includes(readingsOf(U'绿'), {"lv", "lu"}));
  EXPECT_TRUE(includes(readingsOf(U'鬥'), {"dou"}));
  EXPECT_EQ(readingsOf(U'斗').count("dou"), 1u);
  for (std::string_view s : readingSets().syllables) {
    ASSERT_FALSE(s.empty());
    ASSERT_TRUE(std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << s;
  }
}

TEST(UnihanTables, SimplifyTraditionalCharacters) {
  EXPECT_EQ(simplifiedOf(U'鬥'), U'斗');
  EXPECT_EQ(simplifiedOf(U'蒼'), U'苍');
  EXPECT_EQ(simplifiedOf(U'長'), U'长');
  EXPECT_EQ(simplifiedOf(U'斗'), U'斗');
  EXPECT_EQ(simplifiedOf(U'台'), U'台');
  // Each simplified target maps to itself, so folding a folded text changes nothing.
  for (std::size_t i = 0; i < unihan::kSimplifiedCount; ++i)
    ASSERT_EQ(simplifiedOf(unihan::kSimplifiedTo[i]), unihan::kSimplifiedTo[i]);  // folded once for all
}

TEST(UnihanTables, FullWidthFormsFoldToAscii) {
  for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) {
    // Full-width forms sit 0xFEE0 above ASCII: 0xFF21 (Ａ) minus 0xFEE0 is 0x41 'A', which is then
    // lowered to 'a'.
    char ascii = static_cast<char>(c - 0xFEE0);
    if (ascii >= 'A' && ascii <= 'Z') ascii += 'a' - 'A';
    EXPECT_EQ(codePointInfo(c).folded, std::string(1, ascii));
  }
  // The ideographic space folds to an ordinary space.
  EXPECT_EQ(codePointInfo(0x3000).folded, " ");
}

}  // namespace
}  // namespace tomeferry::search
