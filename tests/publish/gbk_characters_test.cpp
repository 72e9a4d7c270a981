// Characters of a catalogue text, as check counts them against a column's length and looks at
// its ends: GBK's two bytes are one character, and so are GB18030's four for one GBK lacks.
#include <gtest/gtest.h>

#include <string>

#include "publish/gbk_characters.h"

namespace tomeferry::publish {
namespace {

TEST(GbkCharacters, CountsEachCharacterOnce) {
  const struct {
    const char* name;
    std::string text;
    std::size_t characters;
    bool outerBlanks;
  } cases[] = {
      {"ascii", "ab", 2, false},
      {"GBK, trail byte 0x5C", "\xD0\xC7\x81\x5C", 2, false},
      {"emoji", "\xD0\xC7\xB3\xBD\x94\x39\xFC\x36", 3, false},
      {"Extension B then a blank", "\x95\x32\x82\x36 ", 2, true},
      {"full-width blank first", "\xA1\xA1\x95\x32\x82\x36", 2, true},
      {"code page 936's euro sign", "1\x80", 2, false},
      {"lead byte and digit cut short", "a\x81\x30", 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gbkCharacterCount(c.text), c.characters) << c.name;
    EXPECT_EQ(hasOuterBlanks(c.text), c.outerBlanks) << c.name;
  }
}

}  // namespace
}  // namespace tomeferry::publish
