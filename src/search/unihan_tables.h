#pragma once
// Tables made at build time from the Unicode Character Database's Unihan files
// (make_unihan_tables.py): the toneless Mandarin readings of every ideograph that has any,
// and traditional characters' simplified forms. Readings are grouped into reading sets, the
// distinct sets of syllables one character may be read as, so that a text's pinyin keys need
// one small number per character.
#include <cstddef>
#include <cstdint>

namespace tomeferry::search::unihan {

// Syllable i is kSyllableText[kSyllableStarts[i], kSyllableStarts[i + 1]), lower-case a-z.
extern const char kSyllableText[];
extern const std::uint16_t kSyllableStarts[];
extern const std::size_t kSyllableCount;

// Reading set i holds the syllables kReadingSetMembers[kReadingSetStarts[i], kReadingSetStarts[i + 1]).
extern const std::uint16_t kReadingSetMembers[];
extern const std::uint32_t kReadingSetStarts[];
extern const std::size_t kReadingSetCount;

// Code points with readings, ascending, and each one's reading set.
extern const std::uint32_t kReadCodePoints[];
extern const std::uint16_t kReadCodePointSets[];
extern const std::size_t kReadCodePointCount;

// Traditional characters, ascending, and their simplified forms (never themselves mapped).
extern const std::uint32_t kSimplifiedFrom[];
extern const std::uint32_t kSimplifiedTo[];
extern const std::size_t kSimplifiedCount;

}  // namespace tomeferry::search::unihan
