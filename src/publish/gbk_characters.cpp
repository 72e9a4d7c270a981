#include "publish/gbk_characters.h"

namespace tomeferry::publish {
namespace {

bool isLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool isDigit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// Length in bytes of the character at `i`: GB18030 writes a character GBK lacks as a lead byte,
// a digit, a lead byte and a digit.
std::size_t characterAt(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (!isLead(byte(0)) || i + 1 >= s.size()) return 1;
  if (isDigit(byte(1)) && i + 3 < s.size() && isLead(byte(2)) && isDigit(byte(3))) return 4;
  return 2;
}

bool isBlank(std::string_view character) {
  if (character.size() == 2) return character == "\xA1\xA1";
  const char c = character[0];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::size_t gbkCharacterCount(std::string_view gbk) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < gbk.size(); i += characterAt(gbk, i)) ++count;
  return count;
}

bool hasOuterBlanks(std::string_view gbk) {
  if (gbk.empty()) return false;
  std::string_view first, last;
  for (std::size_t i = 0; i < gbk.size();) {
    const std::size_t n = characterAt(gbk, i);
    if (i == 0) first = gbk.substr(0, n);
    last = gbk.substr(i, n);
    i += n;
  }
  return isBlank(first) || isBlank(last);
}

}  // namespace tomeferry::publish
