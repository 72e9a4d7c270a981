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
  EXPECT_EQ(gbkToUtf8("a\xFF"
                      "b"),
            "a" + replacement + "b");
  EXPECT_EQ(gbkToUtf8("a\x81"), "a" + replacement);       // lead byte cut off at the end
  EXPECT_EQ(gbkToUtf8("\x81\x20x"), replacement + " x");  // a bad trail byte is read again
  EXPECT_EQ(gbkToUtf8("a\x81\x30"), "a" + replacement);   // four bytes cut off at the end

  EXPECT_EQ(utf8ToGbk("1한2"), "1?2");  // not in GBK
  EXPECT_EQ(utf8ToGbk("€"), "\x80");    // in GBK as iconv knows it
  EXPECT_EQ(utf8ToGbk("a\xF0\x9F\x98\x80"
                      "b"),
            "a?b");  // emoji: one character, one '?'
  EXPECT_EQ(utf8ToGbk("a\xC3"
                      "b"),
            "a?b");  // broken UTF-8
  EXPECT_EQ(utf8ToGbk("\xE4\xB9"), "?");
}

// Characters GBK lacks keep their own bytes, GB18030's, so that two texts differing only in
// them stay apart; GBK's own bytes are unchanged.
TEST(TextEncoding, CharactersGbkLacksAreKept) {
  const Case cases[] = {
      {"GBK's own bytes", "书库 龍乗", "\xCA\xE9\xBF\xE2 \xFD\x88\x81\x5C"},
      {"emoji", "星辰😀", "\xD0\xC7\xB3\xBD\x94\x39\xFC\x36"},
      {"extension B", "星辰𠀀", "\xD0\xC7\xB3\xBD\x95\x32\x82\x36"},
      {"Hangul and Thai", "한ห", "\x83\x36\x84\x33\x81\x32\xD3\x31"},
      {"user-defined area", "\uE000", "\xAA\xA1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8ToGb18030(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
    const std::u16string units = *gbkToUtf16(c.gbk);
    EXPECT_EQ(utf16ToGb18030(units), c.gbk) << c.name;
    EXPECT_EQ(utf16ToGbk(units), c.gbk) << c.name;
  }
  // Code page 936's euro sign, a single byte GB18030 lacks (Access 97 catalogues store it), reads
  // as Windows reads it; GB18030's own euro sign too.
  EXPECT_EQ(gbkToUtf8("1\x80"
                      "2"),
            "1€2");
  EXPECT_EQ(gbkToUtf8("\xA2\xE3"), "€");
  EXPECT_EQ(utf8ToGb18030("€"), "\xA2\xE3");  // as the catalogue's Jet 4 texts read it
  EXPECT_EQ(utf16ToGb18030(u"€"), "\xA2\xE3");
  EXPECT_EQ(utf8ToGb18030("a\xC3"
                          "b"),
            "a?b");  // broken UTF-8
  // The files whose format is GBK get GBK alone.
  EXPECT_EQ(utf8ToGbk("星辰😀"), "\xD0\xC7\xB3\xBD?");
}

// Files saved as "Unicode" on Windows: a text reads back as the same bytes.
TEST(TextEncoding, Utf16BothWays) {
  EXPECT_EQ(gbkToUtf16(""), u"");
  EXPECT_EQ(utf16ToGbk(u"1€2"),
            "1\x80"
            "2");  // GBK's form where GBK has one
  EXPECT_EQ(gbkToUtf16("1\x80"
                       "2"),
            u"1€2");
  EXPECT_EQ(gbkToUtf16("\xA2\xE3"), u"€");                                    // reads back as 0x80
  EXPECT_EQ(utf16ToGbk(std::u16string{u'a', 0xD83D, u'b', 0xDE00}), "a?b?");  // lone surrogates
  EXPECT_EQ(utf16ToGb18030(std::u16string{u'a', 0xD83D, u'b', 0xDE00, 0xD83D}), "a?b??");
  EXPECT_EQ(gbkToUtf16("a\xFF"
                       "b"),
            std::nullopt);  // no faithful form
  EXPECT_EQ(gbkToUtf16("a\x81"), std::nullopt);
  EXPECT_EQ(gbkToUtf16("a\x81\x30"), std::nullopt);
  EXPECT_EQ(littleEndianBytes(u"A书"), std::string("A\0\x66\x4E", 4));
  EXPECT_EQ(littleEndianUnits(std::string("A\0\x66\x4E\x01", 5)), u"A书");
}

TEST(TextEncoding, LongTextsConvertWhole) {
  std::string utf8, gbk;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "长a";
    gbk +=
        "\xB3\xA4"
        "a";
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
