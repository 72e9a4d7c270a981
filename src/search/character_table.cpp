/*
 * Gives each character its pinyin key unit and folded form. codePointInfo decides by code point:
 * ASCII and full-width ASCII fold to lower-case ASCII, U+3000 folds to a blank, and ideographs
 * take their reading set from the sorted unihan tables and fold to their simplified form.
 * twoByteTable runs every two-byte GBK code through decode and codePointInfo once, on first use,
 * and characterInfo answers two-byte characters from it; other lengths are decoded per call.
 */
#include "search/character_table.h"

#include <algorithm>
#include <optional>

#include "platform/text_encoding.h"
#include "search/gb18030_characters.h"
#include "search/unihan_tables.h"

namespace tomeferry::search {
namespace {

// The CJK Unified Ideographs block and Extension A, the compatibility ideographs, the second and
// third planes, and U+3007.
bool isIdeograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3007;
}

// The program's text form of a code point.
std::string textOf(char32_t c) {
  std::u16string units;
  if (c < 0x10000) {
    units += static_cast<char16_t>(c);
  } else {
    // Code points past U+FFFF become a surrogate pair: U+20000 gives 0xD840 then 0xDC00.
    units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  return platform::utf16ToGb18030(units);
}

// The code point of one character of a text, or 0 when it is none.
char32_t decode(std::string_view character) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
  if (character.size() == 1) return b(0) < 0x80 ? b(0) : 0;
  if (character.size() == 4 && b(0) >= 0x90 && b(0) <= 0xE3) {
    // Beyond the Basic Multilingual Plane, GB18030 counts its four-byte codes straight on.
    char32_t linear = (((b(0) - 0x90) * 10 + (b(1) - 0x30)) * 126 + (b(2) - 0x81)) * 10 + (b(3) - 0x30);
    char32_t c = 0x10000 + linear;
    return c <= 0x10FFFF ? c : 0;
  }
  // Within the plane a character is one UTF-16 unit.
  const std::optional<std::u16string> units = platform::gbkToUtf16(character);
  return units && units->size() == 1 ? (*units)[0] : 0;
}

}  // namespace

int readingSetOf(char32_t c) {
  const std::uint32_t* end = unihan::kReadCodePoints + unihan::kReadCodePointCount;
  // Binary search, so kReadCodePoints must be sorted; the parallel array gives the set at the same
  // index.
  const std::uint32_t* at = std::lower_bound(unihan::kReadCodePoints, end, static_cast<std::uint32_t>(c));
  if (at == end || *at != c) return -1;
  return unihan::kReadCodePointSets[at - unihan::kReadCodePoints];
}

char32_t simplifiedOf(char32_t c) {
  const std::uint32_t* end = unihan::kSimplifiedFrom + unihan::kSimplifiedCount;
  const std::uint32_t* at = std::lower_bound(unihan::kSimplifiedFrom, end, static_cast<std::uint32_t>(c));
  if (at == end || *at != c) return c;
  return unihan::kSimplifiedTo[at - unihan::kSimplifiedFrom];
}

CharacterInfo codePointInfo(char32_t c) {
  CharacterInfo info;
  char32_t ascii = 0;
  // Full-width forms U+FF01..U+FF5E sit 0xFEE0 above their ASCII: U+FF21 gives 'A', lowered to
  // 'a', folded "a" with key 97. A plain 'a' keeps an empty fold; only letters and digits get a
  // key, other ASCII stays kNoKey.
  if (c >= 0xFF01 && c <= 0xFF5E) {
    ascii = c - 0xFEE0;
  } else if (c == 0x3000) {
    info.folded.assign(1, ' ');
  } else if (c < 0x80) {
    ascii = c;
  }
  if (ascii >= 'A' && ascii <= 'Z') ascii += 'a' - 'A';
  if (ascii != 0) {
    if (ascii != c) info.folded = std::string(1, static_cast<char>(ascii));
    if ((ascii >= 'a' && ascii <= 'z') || (ascii >= '0' && ascii <= '9')) info.key = static_cast<std::uint16_t>(ascii);
    return info;
  }
  if (isIdeograph(c)) {
    int set = readingSetOf(c);
    // Every ideograph gets a key unit; one without a reading gets kUnreadable, which keeps it in
    // the keys.
    info.key = static_cast<std::uint16_t>(set < 0 ? kUnreadable : kFirstReadingSet + set);
    char32_t simple = simplifiedOf(c);
    if (simple != c) info.folded = textOf(simple);
  }
  return info;
}

const TwoByteTable& twoByteTable() {
  static const TwoByteTable table = [] {
    TwoByteTable t;
    // Unfilled entries stay kNoKey with fold 0; foldedForms[0] is the empty string, so fold 0
    // means folds to itself and real forms are numbered from 1.
    t.entries.assign(kTwoByteCount, TwoByteEntry{kNoKey, 0});
    t.foldedForms.emplace_back();
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        // Trail 0x7F is skipped, and codes that decode to 0 also keep the default entry.
        if (trail == 0x7F) continue;
        const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char32_t c = decode(std::string_view(bytes, 2));
        if (c == 0) continue;
        CharacterInfo info = codePointInfo(c);
        TwoByteEntry& entry = t.entries[twoByteIndex(lead, trail)];
        entry.key = info.key;
        if (!info.folded.empty()) {
          entry.folded = static_cast<std::uint16_t>(t.foldedForms.size());
          t.foldedForms.push_back(std::move(info.folded));
        }
      }
    }
    return t;
  }();
  return table;
}

CharacterInfo characterInfo(std::string_view character) {
  if (character.size() == 2) {
    const TwoByteTable& t = twoByteTable();
    const TwoByteEntry& e = t.entries[twoByteIndex(character[0], character[1])];
    return CharacterInfo{e.key, e.folded ? t.foldedForms[e.folded] : std::string()};
  }
  char32_t c = decode(character);
  if (c == 0) return {};
  return codePointInfo(c);
}

const ReadingSets& readingSets() {
  static const ReadingSets sets = [] {
    ReadingSets s;
    // One more start than sets, so starts[s + 1] bounds the last set too.
    s.starts.reserve(unihan::kReadingSetCount + 1);
    for (std::size_t set = 0; set < unihan::kReadingSetCount; ++set) {
      s.starts.push_back(static_cast<std::uint32_t>(s.syllables.size()));
      std::uint32_t initials = 0;
      for (std::uint32_t m = unihan::kReadingSetStarts[set]; m < unihan::kReadingSetStarts[set + 1]; ++m) {
        std::uint16_t id = unihan::kReadingSetMembers[m];
        std::string_view syllable(unihan::kSyllableText + unihan::kSyllableStarts[id],
                                  unihan::kSyllableStarts[id + 1] - unihan::kSyllableStarts[id]);
        s.syllables.push_back(syllable);
        // Example: a set reading zhong and chong sets bits 25 and 2.
        initials |= 1u << (syllable[0] - 'a');
      }
      s.initials.push_back(initials);
    }
    s.starts.push_back(static_cast<std::uint32_t>(s.syllables.size()));
    return s;
  }();
  return sets;
}

}  // namespace tomeferry::search
