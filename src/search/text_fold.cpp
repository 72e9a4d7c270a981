/*
 * Produces the folded form of GB18030 text and searches folded text by whole characters. fold
 * walks the text by characterLength. It lower-cases single ASCII letters, maps two-byte characters
 * through twoByteTable's folded index, and looks longer characters up with characterInfo; anything
 * without a folded form is copied as it is. findFolded first checks the raw bytes with memmem,
 * then steps from character start to character start, and keeps a place only if matchesAt shows
 * the match also ends on a boundary. isBlank walks by characters in the same way.
 */
#include "search/text_fold.h"

#include <cstring>

#include "search/character_table.h"
#include "search/gb18030_characters.h"

namespace tomeferry::search {

std::string fold(std::string_view text) {
  const TwoByteTable& table = twoByteTable();
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t len = characterLength(text, at);
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (len == 1) {
      out += lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + ('a' - 'A')) : text[at];
    } else if (len == 2) {
      // A folded index of 0 means the character has no folded form.
      std::uint16_t folded = table.entries[twoByteIndex(lead, text[at + 1])].folded;
      if (folded)
        out += table.foldedForms[folded];
      else
        out.append(text, at, 2);
    } else {
      CharacterInfo info = characterInfo(text.substr(at, len));
      if (info.folded.empty())
        out.append(text, at, len);
      else
        out += info.folded;
    }
    at += len;
  }
  return out;
}

namespace {

// Whether `needle` matches `haystack` at `at`, a character boundary, ending on one too.
bool matchesAt(std::string_view haystack, std::size_t at, std::string_view needle) {
  // compare fails when fewer bytes than the needle remain at `at`.
  if (haystack.compare(at, needle.size(), needle) != 0) return false;
  std::size_t end = at + needle.size();
  std::size_t walk = at;
  while (walk < end) walk += characterLength(haystack, walk);
  return walk == end;
}

}  // namespace

std::size_t findFolded(std::string_view haystack, std::string_view needle) {
  if (needle.empty() || needle.size() > haystack.size()) return std::string_view::npos;
  // Most texts do not hold the bytes at all: rule them out before walking characters.
  if (!memmem(haystack.data(), haystack.size(), needle.data(), needle.size())) return std::string_view::npos;
  // Each step jumps a whole character, so every `at` tested is a character start.
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); at += characterLength(haystack, at)) {
    if (matchesAt(haystack, at, needle)) return at;
  }
  return std::string_view::npos;
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
  return findFolded(haystack, needle) != std::string_view::npos;
}

bool beginsWithFolded(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && matchesAt(haystack, 0, needle);
}

bool isBlank(std::string_view text) {
  constexpr std::string_view kIdeographicSpace = "\xA1\xA1";
  // Only character starts are tested, so bytes inside a multi-byte character are never taken as
  // blanks. An empty text falls through to true.
  for (std::size_t at = 0; at < text.size(); at += characterLength(text, at)) {
    char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (text.compare(at, kIdeographicSpace.size(), kIdeographicSpace) == 0) continue;
    return false;
  }
  return true;
}

}  // namespace tomeferry::search
