/*
 * Reduces a typed string to lower-case ASCII letters and digits, then tests a text's pinyin keys
 * against them in two ways. The constructor does the filtering and leaves letters_ empty when the
 * string is not pinyin, which makes every match fail. The public matchers choose the start
 * positions from the anchor, and initialsFrom or fullPinyinFrom walks the keys from one start. A
 * key below kFirstReadingSet stands for that byte itself; any other key indexes a reading set from
 * readingSets(). fullPinyinFrom reuses the mutable reached_ and next_ buffers, so concurrent calls
 * on one query would share them.
 */
#include "search/pinyin_query.h"

#include <algorithm>

#include "search/character_table.h"
#include "search/text_fold.h"

namespace tomeferry::search {

PinyinQuery::PinyinQuery(std::string_view typed) {
  // The right single quotation mark is what Chinese input methods put between syllables.
  constexpr std::string_view kRightQuote = "\xA1\xAF";
  // Folding comes first, so upper-case and full-width letters are already plain lower-case ASCII
  // when they are tested below.
  std::string folded = fold(typed);
  std::string letters;
  for (std::size_t at = 0; at < folded.size(); ++at) {
    char c = folded[at];
    if (c == ' ' || c == '\t' || c == '\'') continue;
    if (folded.compare(at, kRightQuote.size(), kRightQuote) == 0) {
      // kRightQuote is two bytes, so this step and the loop's own step skip both of them.
      ++at;
      continue;
    }
    // Leaving at this point keeps letters_ empty, even if some letters were collected before the
    // bad character.
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return;  // not a pinyin query
    letters += c;
  }
  letters_ = std::move(letters);
}

bool PinyinQuery::initialsFrom(PinyinKeys keys, std::size_t start) const {
  // The keys after start must number at least as many as the letters, because each letter takes
  // one key.
  if (keys.size() - start < letters_.size()) return false;
  const std::vector<std::uint32_t>& initials = readingSets().initials;
  for (std::size_t j = 0; j < letters_.size(); ++j) {
    std::uint16_t unit = keys[start + j];
    char c = letters_[j];
    if (unit < kFirstReadingSet) {
      if (unit != static_cast<unsigned char>(c)) return false;
    } else if (c < 'a' || !(initials[unit - kFirstReadingSet] & (1u << (c - 'a')))) {
      return false;
    }
  }
  return true;
}

bool PinyinQuery::fullPinyinFrom(PinyinKeys keys, std::size_t start) const {
  const ReadingSets& sets = readingSets();
  const std::string_view query = letters_;
  // Most texts fail on their first character: the initials say so without the syllables.
  if (start >= keys.size()) return false;
  std::uint16_t first = keys[start];
  // query[0] is safe to read because both callers return early on an empty query.
  if (first >= kFirstReadingSet &&
      (query[0] < 'a' || !(sets.initials[first - kFirstReadingSet] & (1u << (query[0] - 'a')))))
    return false;
  // Each entry in reached_ is a count of query letters consumed by some way of reading the keys so
  // far. The walk starts with one entry, 0.
  reached_.assign(1, 0);
  for (std::size_t k = start; k < keys.size(); ++k) {
    std::uint16_t unit = keys[k];
    next_.clear();
    for (std::uint32_t p : reached_) {
      std::string_view rest = query.substr(p);
      if (unit == kUnreadable) continue;
      if (unit < kFirstReadingSet) {
        if (rest[0] != static_cast<char>(unit)) continue;
        // This literal byte supplies the query's last letter.
        if (rest.size() == 1) return true;
        next_.push_back(p + 1);
        continue;
      }
      std::uint16_t set = unit - kFirstReadingSet;
      for (std::uint32_t s = sets.starts[set]; s < sets.starts[set + 1]; ++s) {
        std::string_view syllable = sets.syllables[s];
        // When the query's remainder fits inside the syllable, a prefix match ends the query
        // inside the syllable. For example, with "doupo" against 斗破: after "dou" the reached set
        // is {3}, and the remainder "po" is a prefix of "po", so the result is true.
        if (rest.size() <= syllable.size()) {
          if (syllable.starts_with(rest)) return true;
        } else if (rest.starts_with(syllable)) {
          next_.push_back(p + static_cast<std::uint32_t>(syllable.size()));
        }
      }
    }
    // No reading survives this key, so later keys cannot help.
    if (next_.empty()) return false;
    std::sort(next_.begin(), next_.end());
    // Two readings that reach the same query position are merged, so the set stays small.
    next_.erase(std::unique(next_.begin(), next_.end()), next_.end());
    reached_.swap(next_);
  }
  // The keys ran out before the query was consumed.
  return false;
}

bool PinyinQuery::matchesInitials(PinyinKeys keys, PinyinAnchor anchor) const {
  if (empty()) return false;
  if (anchor == PinyinAnchor::Start) return initialsFrom(keys, 0);
  // The loop bound stops where fewer keys remain than letters, which also keeps initialsFrom's
  // subtraction from going below zero.
  for (std::size_t start = 0; start + letters_.size() <= keys.size(); ++start)
    if (initialsFrom(keys, start)) return true;
  return false;
}

bool PinyinQuery::matchesFullPinyin(PinyinKeys keys, PinyinAnchor anchor) const {
  if (empty()) return false;
  if (anchor == PinyinAnchor::Start) return fullPinyinFrom(keys, 0);
  // Every start is tried, because one full-pinyin letter can cover less than one key.
  for (std::size_t start = 0; start < keys.size(); ++start)
    if (fullPinyinFrom(keys, start)) return true;
  return false;
}

PinyinMatch PinyinQuery::match(PinyinKeys keys, PinyinAnchor anchor) const {
  if (matchesInitials(keys, anchor)) return PinyinMatch::Initials;
  if (matchesFullPinyin(keys, anchor)) return PinyinMatch::FullPinyin;
  return PinyinMatch::None;
}

}  // namespace tomeferry::search
