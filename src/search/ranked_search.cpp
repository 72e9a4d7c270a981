/*
 * Prepares a catalogue once for repeated partial searches. Each added text gets its pinyin keys,
 * cut to kKeptKeys, and, only when folding changes the text, a folded form. Folded forms are
 * stored as a rising list of text numbers, with end offsets into one shared byte string. folded()
 * finds a text's entry through a caller-kept hint. RankBuckets::join flattens the four ranks into
 * one list. matchCutKeys rebuilds the uncut keys of a text when a long query needs them.
 */
#include "search/ranked_search.h"

#include <algorithm>

namespace tomeferry::search {

void SearchKeys::reserve(std::size_t texts) { keys_.reserve(texts, texts * 6); }

void SearchKeys::add(std::string_view text) {
  scratch_.clear();
  appendPinyinKeys(text, scratch_);
  // For example, a 20-character text keeps 12 keys, and keysCut then reports it as cut because its
  // size reaches kKeptKeys.
  if (scratch_.size() > kKeptKeys) scratch_.resize(kKeptKeys);
  keys_.add(scratch_);
  std::string folded = fold(text);
  // Texts that folding leaves unchanged, such as lower-case ASCII, get no stored copy.
  if (folded != text) {
    // keys_.add has just appended this text's entry, so size minus one is its number. The add must
    // stay before this line.
    foldedTexts_.push_back(static_cast<std::uint32_t>(keys_.size() - 1));
    foldedBytes_ += folded;
    foldedEnds_.push_back(static_cast<std::uint32_t>(foldedBytes_.size()));
  }
}

void SearchKeys::shrinkToFit() {
  keys_.shrinkToFit();
  foldedTexts_.shrink_to_fit();
  foldedEnds_.shrink_to_fit();
  foldedBytes_.shrink_to_fit();
  // Assigning an empty vector releases the scratch buffer's capacity, where clear would keep it. A
  // later add still works because it clears and refills the buffer.
  scratch_ = {};
}

std::size_t SearchKeys::memoryBytes() const {
  return keys_.memoryBytes() + (foldedTexts_.capacity() + foldedEnds_.capacity()) * sizeof(std::uint32_t) +
         foldedBytes_.capacity();
}

std::string_view SearchKeys::folded(std::size_t i, std::string_view text, std::size_t& hint) const {
  // If the entry before the hint is already at or past i, the caller has gone backwards, so a
  // binary search restarts the position.
  if (hint > 0 && hint <= foldedTexts_.size() && foldedTexts_[hint - 1] >= i)  // asked backwards
    hint =
        static_cast<std::size_t>(std::lower_bound(foldedTexts_.begin(), foldedTexts_.end(), i) - foldedTexts_.begin());
  while (hint < foldedTexts_.size() && foldedTexts_[hint] < i) ++hint;
  if (hint == foldedTexts_.size() || foldedTexts_[hint] != i) return text;
  const std::uint32_t begin = hint == 0 ? 0 : foldedEnds_[hint - 1];
  return std::string_view(foldedBytes_).substr(begin, foldedEnds_[hint] - begin);
}

namespace detail {

RankedTexts RankBuckets::join(bool pinyinAsked) {
  RankedTexts ranked;
  ranked.pinyinAsked = pinyinAsked;
  // The counts are read before beginning is moved out below.
  ranked.beginning = beginning.size();
  ranked.containing = containing.size();
  ranked.initials = initials.size();
  ranked.fullPinyin = fullPinyin.size();
  // Moving beginning reuses its buffer as the base of the joined list, which leaves the buckets
  // emptied.
  ranked.texts = std::move(beginning);
  for (const std::vector<std::uint32_t>* rank : {&containing, &initials, &fullPinyin})
    ranked.texts.insert(ranked.texts.end(), rank->begin(), rank->end());
  return ranked;
}

PinyinMatch matchCutKeys(const PinyinQuery& query, std::string_view text) {
  // Each thread reuses one key buffer across calls, and the keys here are not cut.
  thread_local std::vector<std::uint16_t> keys;
  keys.clear();
  appendPinyinKeys(text, keys);
  return query.match(keys);
}

}  // namespace detail
}  // namespace tomeferry::search
