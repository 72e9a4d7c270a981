/*
 * Answers the checks' questions for a value held either as the reader's GBK bytes or as stored
 * UTF-16 units. GbkValue works on its bytes directly. StoredValue first replaces lone surrogates
 * with '?' in a copy of its own. It then answers every question from units(), which is either that
 * repaired copy or the original view.
 */
#include "publish/row_values.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "catalogue/catalogue_names.h"
#include "platform/opener.h"
#include "platform/text_encoding.h"
#include "publish/gbk_characters.h"

namespace tomeferry::publish {
namespace {

// U+3000, the ideographic space, counts as blank along with ASCII whitespace.
bool isBlankUnit(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\u3000';
}

}  // namespace

bool GbkValue::outerBlanks() const { return hasOuterBlanks(text_); }
bool GbkValue::webAddress() const { return platform::isWebAddress(std::string(text_)); }
std::size_t GbkValue::characters() const { return gbkCharacterCount(text_); }

int GbkValue::category() const {
  const auto& names = catalogue::names::categories();
  const auto found = std::find(names.begin(), names.end(), text_);
  // The index in the category list, matched byte for byte.
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

StoredValue::StoredValue(std::u16string_view units) : stored_(units) {
  // The reader turns each unit of a surrogate that is not part of a pair into '?'; a text
  // free of surrogates, nearly every one, is taken as it is.
  const auto surrogate = [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; };
  // Surrogate-free text keeps only the view, so the stored units must outlive the value.
  if (std::none_of(units.begin(), units.end(), surrogate)) return;
  repaired_ = true;
  repairedUnits_.assign(units);
  for (std::size_t i = 0; i < repairedUnits_.size(); ++i) {
    const char16_t c = repairedUnits_[i];
    // A high surrogate followed by a low one is a pair, and both are skipped. D800 DC00 stays as
    // it is, while D800 0041 becomes '?' 'A'.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < repairedUnits_.size() && repairedUnits_[i + 1] >= 0xDC00 &&
        repairedUnits_[i + 1] <= 0xDFFF) {
      ++i;
    } else if (surrogate(c)) {
      repairedUnits_[i] = u'?';
    }
  }
}

bool StoredValue::outerBlanks() const {
  const std::u16string_view u = units();
  return !u.empty() && (isBlankUnit(u.front()) || isBlankUnit(u.back()));
}

bool StoredValue::webAddress() const {
  const std::u16string_view u = units();
  // Only an ASCII beginning can be a web address's: a unit beyond ASCII stands as a byte no
  // scheme holds.
  std::string beginning;
  // At most the first 8 units are looked at, and any unit above ASCII becomes 0x7F.
  for (std::size_t i = 0; i < u.size() && i < 8; ++i) beginning += u[i] < 0x80 ? static_cast<char>(u[i]) : '\x7F';
  return platform::isWebAddress(beginning);
}

std::size_t StoredValue::characters() const {
  const std::u16string_view u = units();
  return static_cast<std::size_t>(
      std::count_if(u.begin(), u.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; }));
}

int StoredValue::category() const {
  // Built once, on first use; value() throws if a category name fails to convert.
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> units;
    for (const std::string& gbk : catalogue::names::categories()) units.push_back(platform::gbkToUtf16(gbk).value());
    return units;
  }();
  const auto found = std::find(names.begin(), names.end(), units());
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

std::string StoredValue::gbkFromBytes(std::string_view bytes) {
  // An odd byte count drops its last byte. The units are copied in the machine's own byte order,
  // the same order that bytes() exposes.
  std::u16string units(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * sizeof(char16_t));
  return platform::utf16ToGb18030(units);
}

}  // namespace tomeferry::publish
