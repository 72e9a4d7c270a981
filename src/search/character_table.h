#pragma once
// What folding and pinyin keys need of each character, looked up once per character of a
// text: its folded bytes and its pinyin key unit. GBK's two-byte characters, nearly every
// character of a catalogue, come from a table made once (through the same conversion the
// program uses for its texts); four-byte characters are worked out when met.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tomeferry::search {

// A character's part in pinyin keys.
enum : std::uint16_t {
  kUnreadable = 0,         // an ideograph without a known reading: no pinyin query goes past it
  kFirstReadingSet = 128,  // 128 + reading set: an ideograph; 1..127: an ASCII letter or digit, folded
  kNoKey = 0xFFFF,         // blanks, punctuation, other scripts: left out of the keys
};

struct CharacterInfo {
  std::uint16_t key = kNoKey;
  // Its folded bytes, when they differ from its own; empty when it folds to itself.
  std::string folded;
};

// The info of one character (a run of characterLength() bytes) of a text.
CharacterInfo characterInfo(std::string_view character);
// The info of a code point (the tables' own terms).
CharacterInfo codePointInfo(char32_t codePoint);

// The reading sets laid out for matching: set s (a key unit minus kFirstReadingSet) reads as
// syllables[starts[s], starts[s + 1]), and initials[s] has bit c - 'a' for each first letter c.
struct ReadingSets {
  std::vector<std::string_view> syllables;
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> initials;
};
const ReadingSets& readingSets();
// The reading set of a code point, or -1 when the tables give it no reading.
int readingSetOf(char32_t codePoint);
char32_t simplifiedOf(char32_t codePoint);  // itself when it has no other simplified form

// The fast path's table, for callers that walk texts themselves: info of each two-byte
// character by twoByteIndex(), the folded bytes by number (0: folds to itself).
struct TwoByteEntry {
  std::uint16_t key;
  std::uint16_t folded;
};
struct TwoByteTable {
  std::vector<TwoByteEntry> entries;
  std::vector<std::string> foldedForms;
};
const TwoByteTable& twoByteTable();

}  // namespace tomeferry::search
