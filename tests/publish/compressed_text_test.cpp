// Jet 4's compressed texts expand to the units a reader's mdbtools gives.
#include <gtest/gtest.h>

#include "access/stored_text_conversion.h"

namespace tomeferry::access {
namespace {

TEST(CompressedText, ExpandsAsMdbtoolsDoes) {
  struct Case {
    std::string bytes;  // after the FF FE mark
    std::u16string units;
  };
  const Case cases[] = {
      {"", u""},
      {"http://a", u"http://a"},
      // A zero byte switches to two bytes a unit (中 is U+4E2D) and back.
      {std::string("a\0\x2d\x4e\0b", 6), u"a中b"},
      {std::string("\0\x2d\x4e\x87\x65", 5), u"中文"},
      // An odd byte left in two-byte mode is dropped.
      {std::string("\0\x2d\x4e\x87", 4), u"中"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    expandCompressedText(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out);
    EXPECT_EQ(out, c.units) << c.bytes.size();
  }
}

}  // namespace
}  // namespace tomeferry::access
