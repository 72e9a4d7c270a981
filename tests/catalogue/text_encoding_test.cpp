#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <thread>

namespace tomeferry::platform {
namespace {

struct Case {
  const char* name;
  std::string utf8;
  std::string gbk;
};

TEST(TextEncoding, ConvertsBothWays) {
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "select * from", "select * from"},
      {"table name", "书库", "\xCA\xE9\xBF\xE2"},
      {"trail byte below 0xA0", "龍", "\xFD\x88"},
      {"trail byte 0x5C", "乗", "\x81\x5C"},
      {"middle dot", "乔治·马丁", "\xC7\xC7\xD6\xCE\xA1\xA4\xC2\xED\xB6\xA1"},
      {"zero byte kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
  }
}

TEST(TextEncoding, BadInputIsReplacedNotDropped) {
  const std::string replacement = "\xEF\xBF\xBD";
  EXPECT_EQ(gbkToUtf8("a\xFF" "b"), "a" + replacement + "b");
  EXPECT_EQ(gbkToUtf8("a\x81"), "a" + replacement);          // lead byte cut off at the end
  EXPECT_EQ(gbkToUtf8("\x81\x20x"), replacement + " x");     // a bad trail byte is read again

  EXPECT_EQ(utf8ToGbk("1한2"), "1?2");                         // not in GBK
  EXPECT_EQ(utf8ToGbk("€"), "\x80");                          // in GBK as iconv knows it
  EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");       // emoji: one character, one '?'
  EXPECT_EQ(utf8ToGbk("a\xC3" "b"), "a?b");                   // broken UTF-8
  EXPECT_EQ(utf8ToGbk("\xE4\xB9"), "?");
}

// Files saved as "Unicode" on Windows.
TEST(TextEncoding, Utf16BothWays) {
  EXPECT_EQ(utf16ToGbk(u"书库 龍乗"), "\xCA\xE9\xBF\xE2 \xFD\x88\x81\x5C");
  EXPECT_EQ(gbkToUtf16("\xCA\xE9\xBF\xE2 \xFD\x88\x81\x5C"), u"书库 龍乗");
  EXPECT_EQ(gbkToUtf16(""), u"");
  EXPECT_EQ(utf16ToGbk(u"1한2😀3"), "1?2?3");                    // not in GBK; a surrogate pair is one '?'
  EXPECT_EQ(utf16ToGbk(std::u16string{u'a', 0xD83D, u'b', 0xDE00}), "a?b?");  // lone surrogates
  EXPECT_EQ(gbkToUtf16("a\xFF" "b"), std::nullopt);             // no faithful form
  EXPECT_EQ(gbkToUtf16("a\x81"), std::nullopt);
  EXPECT_EQ(littleEndianBytes(u"A书"), std::string("A\0\x66\x4E", 4));
  EXPECT_EQ(littleEndianUnits(std::string("A\0\x66\x4E\x01", 5)), u"A书");
}

TEST(TextEncoding, LongTextsConvertWhole) {
  std::string utf8, gbk;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "长a";
    gbk += "\xB3\xA4" "a";
  }
  EXPECT_EQ(utf8ToGbk(utf8), gbk);
  EXPECT_EQ(gbkToUtf8(gbk), utf8);
}

TEST(TextEncoding, ThreadsConvertIndependently) {
  auto work = [](bool* ok) {
    *ok = true;
    for (int i = 0; i < 2000; ++i)
      *ok = *ok && utf8ToGbk("书库한") == "\xCA\xE9\xBF\xE2?" && gbkToUtf8("\xFD\x88\xFF") == "龍\xEF\xBF\xBD";
  };
  bool a = false, b = false;
  std::thread other(work, &a);
  work(&b);
  other.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

}  // namespace
}  // namespace tomeferry::platform
