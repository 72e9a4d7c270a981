#include "search/text_fold.h"

#include <gtest/gtest.h>

#include <random>

#include "gb_text.h"
#include "search/gb18030_characters.h"

namespace tomeferry::search {
namespace {

TEST(TextFold, FoldsVariantsWidthAndCase) {
  struct Case {
    const char* text;
    const char* folded;
  } const cases[] = {
      {"鬥破蒼穹", "斗破苍穹"},
      {"斗破苍穹", "斗破苍穹"},
      {"長生訣", "长生诀"},
      {"ＡＢＣ", "abc"},
      {"ABC", "abc"},
      {"ａｂｃ１２３！", "abc123!"},
      {"重生　都市", "重生 都市"},
      {"臺灣", "台湾"},            // 台 is also its own simplified form: only 臺 changes
      {"乾坤", "乾坤"},            // 乾 stays 乾 (its simplified forms include itself)
      {"魦", "\xF0\xAB\x9A\x8C"},  // simplified form beyond GBK (U+2B68C)
      {"𠀀㐀", "𠀀㐀"},            // characters GBK lacks stay themselves
      {"￥€", "￥€"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(gb(c.text)), gb(c.folded)) << c.text;
}

TEST(TextFold, MatchesOnlyWholeCharacters) {
  // 亩发 is C4 B6 B7 A2: its middle bytes are 斗 (B6 B7).
  const std::string text = gb("亩发");
  ASSERT_NE(text.find(gb("斗")), std::string::npos);
  EXPECT_FALSE(containsFolded(text, gb("斗")));
  // 丂 is 81 40: '@' is its trail byte; 乗 is 81 5C, with a backslash.
  EXPECT_FALSE(containsFolded(gb("丂"), "@"));
  EXPECT_FALSE(containsFolded(gb("乗风破浪"), "\\"));
  EXPECT_TRUE(containsFolded(gb("a@乗\\"), "@"));
  EXPECT_EQ(findFolded(gb("a@乗\\"), "\\"), 4u);
  // A broken needle (a lead byte alone) does not match the first half of a character.
  EXPECT_FALSE(containsFolded(gb("x丂"), "x\x81"));
  EXPECT_FALSE(beginsWithFolded(gb("x丂"), "x\x81"));

  const std::string title = fold(gb("鬥破蒼穹之三年之約"));
  EXPECT_TRUE(beginsWithFolded(title, fold(gb("斗破"))));
  EXPECT_FALSE(beginsWithFolded(title, fold(gb("苍穹"))));
  EXPECT_EQ(findFolded(title, fold(gb("之"))), 8u);
  EXPECT_TRUE(containsFolded(title, fold(gb("三年之約"))));
  EXPECT_FALSE(containsFolded(title, ""));
  EXPECT_FALSE(beginsWithFolded(title, ""));
}

TEST(TextFold, SpecialCharactersAreOrdinary) {
  const std::string texts[] = {"it's", "100%", "a*b", "snake_case", "[x](y)", "C:\\dir", "\"q\"", "%_*"};
  for (const std::string& t : texts) {
    EXPECT_EQ(fold(t), t == "C:\\dir" ? "c:\\dir" : t) << t;
    EXPECT_TRUE(containsFolded(fold(t), fold(t))) << t;
  }
  EXPECT_FALSE(containsFolded("abc", "%"));
  EXPECT_FALSE(containsFolded("abc", "*"));
  EXPECT_FALSE(containsFolded("abc", "_"));
  EXPECT_FALSE(containsFolded("abc", "a%"));
  EXPECT_TRUE(containsFolded("100%", "%"));
  EXPECT_EQ(fold(gb("【完结】《斗破》！！")), gb("【完结】《斗破》!!"));
}

TEST(TextFold, BlankTextsAreTold) {
  for (const char* blank : {"", " ", "  \t", "　", " 　\r\n"}) EXPECT_TRUE(isBlank(gb(blank))) << blank;
  for (const char* text : {"a", " a ", "　斗", "!", "_", "%", "·"}) EXPECT_FALSE(isBlank(gb(text))) << text;
  EXPECT_FALSE(isBlank("\xA1\xA1\xA1"));  // a broken last byte is no blank
  EXPECT_FALSE(isBlank("\x81\xA1\xA1"));  // A1 A1 here is the end of one character and part of none
}

// Whatever bytes a catalogue holds (400-byte texts, broken characters, every byte value),
// folding never fails, folds once and for all, and a match found lies on a boundary.
TEST(TextFold, AnyBytesAreSafe) {
  std::mt19937 random(14);
  const std::string pieces[] = {gb("鬥"), gb("斗"), "A", "\x81", "\x81\x30", "\xFF", "\x80", gb("𠀀"), gb("Ａ"), "%"};
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    while (text.size() < 400) {
      if (random() % 3 == 0)
        text += static_cast<char>(random() % 256);
      else
        text += pieces[random() % std::size(pieces)];
    }
    const std::string folded = fold(text);
    ASSERT_EQ(fold(folded), folded);
    std::string needle = folded.substr(random() % folded.size(), 1 + random() % 4);
    std::size_t at = findFolded(folded, needle);
    if (at == std::string::npos) continue;
    std::size_t walk = 0;
    while (walk < at) walk += characterLength(folded, walk);
    ASSERT_EQ(walk, at);
    ASSERT_EQ(folded.compare(at, needle.size(), needle), 0);
  }
}

}  // namespace
}  // namespace tomeferry::search
