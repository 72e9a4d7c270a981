/*
 * Tests how a pinyin query matches a title. Each title is written in UTF-8, converted to GB18030
 * with gb and turned into per-character keys by pinyinKeys, and a PinyinQuery built from the query
 * text matches those keys either from the start or anywhere. The answer is None, Initials or
 * FullPinyin. The cases cover case and width folding, traditional forms, characters with several
 * readings, ignored punctuation, ideographs with no reading, random bytes, very long input and
 * PinyinKeyStore.
 */
#include "search/pinyin_query.h"

#include <gtest/gtest.h>

#include <random>

#include "gb_text.h"

namespace tomeferry::search {
namespace {

// Anchors at the start unless told otherwise, the way most cases below are checked.
PinyinMatch matchOf(std::string_view query, std::string_view title, PinyinAnchor anchor = PinyinAnchor::Start) {
  std::vector<std::uint16_t> keys = pinyinKeys(gb(title));
  return PinyinQuery(gb(query)).match(keys, anchor);
}

// Short names so the case table fits on one line per case.
constexpr PinyinMatch None = PinyinMatch::None;
constexpr PinyinMatch Initials = PinyinMatch::Initials;
constexpr PinyinMatch Full = PinyinMatch::FullPinyin;

TEST(PinyinQuery, MatchesInitialsAndFullPinyinFromTheStart) {
  struct Case {
    const char* query;
    const char* title;
    PinyinMatch expected;
  } const cases[] = {
      {"dpcq", "斗破苍穹", Initials},
      {"DPCQ", "斗破苍穹", Initials},
      {"ｄｐｃｑ", "斗破苍穹", Initials},
      {"dp", "斗破苍穹", Initials},
      {"dpcq", "鬥破蒼穹", Initials},
      {"doupo", "斗破苍穹", Full},
      {"dou po cang qiong", "斗破苍穹", Full},
      {"dou'po", "斗破苍穹", Full},
      {"dou’po", "斗破苍穹", Full},
      {"doupocangq", "斗破苍穹", Full},
      {"doupocangqiong", "鬥破蒼穹", Full},
      {"cs", "重生", Initials},
      {"zs", "重生", Initials},
      {"chongsheng", "重生", Full},
      {"zhongsheng", "重生", Full},
      {"chongs", "重生之都市修仙", Full},
      {"tctd", "天蚕土豆", Initials},
      {"tiancantudou", "天蚕土豆", Full},
      {"changsheng", "长生", Full},
      {"zhangsheng", "長生", Full},
      {"dushi", "都市", Full},
      {"doushi", "都市", Full},
      {"lvse", "绿色", Full},
      {"luse", "绿色", Full},
      {"dpcq", "斗破·苍穹", Initials},  // punctuation takes no part
      {"dpcq", "斗破 苍穹", Initials},
      {"csznba", "重生之NBA", Initials},  // Latin letters are themselves
      {"chongshengzhinba", "重生之ＮＢＡ", Full},
      {"2012mr", "2012末日", Initials},
      {"2012mori", "2012末日", Full},
      // No match
      {"cq", "斗破苍穹", None},     // not from the start
      {"dpcqx", "斗破苍穹", None},  // longer than the title
      {"doupocangqiongx", "斗破苍穹", None},
      {"dpq", "斗破苍穹", None},
      {"dpo", "斗破苍穹", None},  // an initial then a whole syllable is neither kind
      {"douu", "斗破苍穹", None},
      {"斗破", "斗破苍穹", None},  // Chinese text is no pinyin query
      {"dou破", "斗破苍穹", None},
      {"", "斗破苍穹", None},
      {"   ", "斗破苍穹", None},
      {"　", "斗破苍穹", None},
      {"''", "斗破苍穹", None},
      {"%", "斗破苍穹", None},
      {"d%", "斗破苍穹", None},
      {"d*", "斗破苍穹", None},
      {"d_", "斗破苍穹", None},
      {"d", "", None},
      {"d", "！！", None},
  };
  // Each failure names the query and title, so one broken row does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(matchOf(c.query, c.title), c.expected) << c.query << " / " << c.title;
}

TEST(PinyinQuery, AnywhereFindsInsideTheTitle) {
  EXPECT_EQ(matchOf("cs", "都市重生", PinyinAnchor::Anywhere), Initials);
  EXPECT_EQ(matchOf("cangqiong", "斗破苍穹", PinyinAnchor::Anywhere), Full);
  EXPECT_EQ(matchOf("cqd", "斗破苍穹", PinyinAnchor::Anywhere), None);
  EXPECT_EQ(matchOf("dpcq", "斗破苍穹", PinyinAnchor::Anywhere), Initials);
}

TEST(PinyinQuery, AnIdeographWithoutReadingStopsTheMatch) {
  // U+9FA6 is an ideograph for which no reading is recorded.
  EXPECT_EQ(matchOf("d", "斗\u9FA6破"), Initials);
  EXPECT_EQ(matchOf("dp", "斗\u9FA6破"), None);
  EXPECT_EQ(matchOf("doupo", "斗\u9FA6破"), None);
}

TEST(PinyinQuery, QueryIsNormalised) {
  // Letters come out lowercased and narrow, with ASCII and full-width spaces and the apostrophe
  // dropped.
  EXPECT_EQ(PinyinQuery(gb(" Dou 'PO　ｃａｎｇ ")).letters(), "doupocang");
  EXPECT_TRUE(PinyinQuery(gb("  ")).empty());
  EXPECT_TRUE(PinyinQuery(gb("斗破")).empty());
  // A plain byte string, not converted; a backslash leaves no query at all, like the %, * and _
  // rows give None.
  EXPECT_TRUE(PinyinQuery("dou\\po").empty());
}

// Hostile titles and queries: 400-byte texts, broken bytes, characters GBK lacks.
TEST(PinyinQuery, AnyBytesAreSafe) {
  // A fixed seed makes the random texts the same on every run.
  std::mt19937 random(14);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    while (text.size() < 400) text += static_cast<char>(random() % 256);
    std::vector<std::uint16_t> keys = pinyinKeys(text);
    for (const char* query : {"a", "dpcq", "zhongzhongzhong", "x"}) {
      PinyinQuery q(query);
      q.match(keys);
      q.match(keys, PinyinAnchor::Anywhere);
    }
    // The random text is used as a query as well as a title.
    PinyinQuery(text).match(keys);
  }
  std::string longTitle;
  // 400 copies of 阿: a query of 400 a's matches them all by initials, and 401 is one letter more
  // than the title holds, so even anywhere it fails.
  for (int i = 0; i < 400; ++i) longTitle += gb("阿");
  EXPECT_EQ(PinyinQuery(std::string(400, 'a')).match(pinyinKeys(longTitle)), Initials);
  EXPECT_EQ(PinyinQuery(std::string(401, 'a')).match(pinyinKeys(longTitle), PinyinAnchor::Anywhere), None);
  std::string chongs;
  // 80 repeats of "chong" give 400 letters against 80 copies of 重 in the title below, which match
  // in full.
  for (int i = 0; i < 80; ++i) chongs += "chong";
  EXPECT_EQ(PinyinQuery(chongs).match(
                pinyinKeys(gb("重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重"
                              "重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重重"))),
            Full);
  // 𠀀 lies outside GBK but still has a reading, so "a" alone fails from the start while "ha" and
  // "hea" match.
  EXPECT_EQ(matchOf("a", "𠀀阿"), None);  // 𠀀 (beyond GBK) reads he
  EXPECT_EQ(matchOf("ha", "𠀀阿"), Initials);
  EXPECT_EQ(matchOf("hea", "𠀀阿"), Full);
}

// Keys are kept in the order texts are added; the empty text gets zero keys and matches nothing.
TEST(PinyinKeyStore, KeepsEachTextsKeys) {
  PinyinKeyStore store;
  store.add(gb("斗破苍穹"));
  store.add("");
  store.add(gb("天蚕土豆"));
  ASSERT_EQ(store.size(), 3u);
  EXPECT_EQ(store[1].size(), 0u);
  PinyinQuery q(gb("tctd"));
  EXPECT_FALSE(q.matchesInitials(store[0]));
  EXPECT_FALSE(q.matchesInitials(store[1]));
  EXPECT_TRUE(q.matchesInitials(store[2]));
  EXPECT_TRUE(PinyinQuery("doupo").matchesFullPinyin(store[0]));
}

}  // namespace
}  // namespace tomeferry::search
