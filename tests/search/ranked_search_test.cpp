#include "search/ranked_search.h"

#include <gtest/gtest.h>

#include "gb_text.h"

namespace tomeferry::search {
namespace {

struct Ranked {
  std::vector<std::uint32_t> texts;
  std::size_t beginning, containing, initials, fullPinyin;
  bool operator==(const Ranked&) const = default;
};

Ranked ranked(const std::vector<std::string>& utf8Texts, const char* typed) {
  std::vector<std::string> texts;
  SearchKeys keys;
  for (const std::string& text : utf8Texts) {
    texts.push_back(gb(text));
    keys.add(texts.back());
  }
  const RankedTexts r = rankTexts(keys, gb(typed), [&](std::size_t i) -> std::string_view { return texts[i]; });
  return {r.texts, r.beginning, r.containing, r.initials, r.fullPinyin};
}

TEST(RankedSearch, RanksBeginningContainingInitialsFullPinyinEachInTextOrder) {
  const std::vector<std::string> texts{"我的斗破", "斗破苍穹", "鬥破蒼穹", "斗罗大陆", "ＤＰ", "斗破"};
  // 我的斗破 contains, 斗破苍穹 and 鬥破蒼穹 begin (folded), 斗破 begins.
  EXPECT_EQ(ranked(texts, "斗破"), (Ranked{{1, 2, 5, 0}, 3, 1, 0, 0}));
  // ＤＰ begins with dp when folded; the 斗破 titles match by initials, each once.
  EXPECT_EQ(ranked(texts, "dp"), (Ranked{{4, 1, 2, 5}, 1, 0, 3, 0}));
  EXPECT_EQ(ranked(texts, "doul"), (Ranked{{3}, 0, 0, 0, 1}));
  for (const char* blank : {"", " ", "\t", "　 "}) EXPECT_EQ(ranked(texts, blank), (Ranked{{}, 0, 0, 0, 0})) << blank;
}

TEST(RankedSearch, FoldedFormsFollowTheirTextsWhereverTheyLie) {
  // Texts that fold to another form among texts that do not, first and last included.
  const std::vector<std::string> texts{"ABC", "abc", "x", "ＡＢＣ", "y", "z", "Abc", "ab", "ABCD"};
  EXPECT_EQ(ranked(texts, "abc"), (Ranked{{0, 1, 3, 6, 8}, 5, 0, 0, 0}));
  EXPECT_EQ(ranked(texts, "ＢＣ"), (Ranked{{0, 1, 3, 6, 8}, 0, 5, 0, 0}));
}

TEST(RankedSearch, QueryLongerThanTheKeptKeysStillMatchesLongTexts) {
  // Sixteen characters: more than the keys kept per text, which a query of more letters needs.
  const std::vector<std::string> texts{"我的一个道姑朋友我的一个道姑朋友", "我的一个道姑朋友",
                                       "我的一个道姑朋友我的一个道友"};
  EXPECT_EQ(ranked(texts, "wodeyigedaogupengyouwodeyige"), (Ranked{{0, 2}, 0, 0, 0, 2}));
  EXPECT_EQ(ranked(texts, "wodeyigedaogupengyouwodeyigedaogu"), (Ranked{{0}, 0, 0, 0, 1}));
  EXPECT_EQ(ranked(texts, "wdygdgpywdygdg"), (Ranked{{0}, 0, 0, 1, 0}));
  EXPECT_EQ(ranked(texts, "wdygdgpywdygdy"), (Ranked{{2}, 0, 0, 1, 0}));
}

}  // namespace
}  // namespace tomeferry::search
