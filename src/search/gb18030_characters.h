#pragma once
// Walking a text (GB18030 bytes, GBK's own unchanged) one character at a time. A byte that
// starts no well-formed character counts as a character of its own, so that every text,
// broken ones included, splits the same way from its start.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tomeferry::search {

// Length (1, 2 or 4) of the character that starts at `at` (< text.size()).
inline std::size_t characterLength(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x81 || lead == 0xFF || at + 1 >= text.size()) return 1;
  unsigned char second = byte(at + 1);
  if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) return 2;
  if (second >= 0x30 && second <= 0x39 && at + 3 < text.size()) {
    unsigned char third = byte(at + 2);
    unsigned char fourth = byte(at + 3);
    if (third >= 0x81 && third <= 0xFE && fourth >= 0x30 && fourth <= 0x39) return 4;
  }
  return 1;
}

// Index of a two-byte character into a table of all of them (kTwoByteCount entries).
constexpr std::size_t kTwoByteCount = 126 * 191;
inline std::size_t twoByteIndex(unsigned char lead, unsigned char trail) {
  return static_cast<std::size_t>(lead - 0x81) * 191 + (trail - 0x40);
}

}  // namespace tomeferry::search
