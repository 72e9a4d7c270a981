#pragma once
// A partial search over many texts: the folded forms and pinyin keys of the texts, made once,
// and the ranking of a typed text against them. Ranks, each in the texts' own order: texts
// that begin with the typed text, texts that contain it, texts whose pinyin initials match,
// texts whose full pinyin matches (all folded: 鬥破 finds 斗破苍穹, ＡＢＣ and abc find ABC).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/pinyin_keys.h"
#include "search/pinyin_query.h"
#include "search/text_fold.h"

namespace tomeferry::search {

class SearchKeys {
 public:
  // A query of at most this many letters only ever looks at the first keys of a text (each
  // letter takes up at least one character), so no more are kept; a longer query makes the
  // keys of the texts that had more again.
  static constexpr std::size_t kKeptKeys = 12;

  void reserve(std::size_t texts);
  // Texts are numbered in the order they are added.
  void add(std::string_view text);
  void shrinkToFit();
  std::size_t size() const { return keys_.size(); }
  std::size_t memoryBytes() const;

  // Text `i`'s folded form; `text` (text `i` itself) when folding leaves it as it is. Asked
  // with rising `i`, `hint` spares the search for it: pass the same variable, from 0.
  std::string_view folded(std::size_t i, std::string_view text, std::size_t& hint) const;
  PinyinKeys keys(std::size_t i) const { return keys_[i]; }
  // True when text `i` may have more keys than the kept ones.
  bool keysCut(std::size_t i) const { return keys_[i].size() >= kKeptKeys; }

 private:
  PinyinKeyStore keys_;
  std::vector<std::uint16_t> scratch_;
  // The texts whose folded form differs, rising, with their folded forms one after another.
  std::vector<std::uint32_t> foldedTexts_;
  std::vector<std::uint32_t> foldedEnds_;
  std::string foldedBytes_;
};

struct RankedTexts {
  std::vector<std::uint32_t> texts;  // the matching texts' numbers, best rank first
  std::size_t beginning = 0, containing = 0, initials = 0, fullPinyin = 0;  // how many of each rank
  bool pinyinAsked = false;  // the typed text could be pinyin (letters and digits only)
};

// Ranks the texts of `keys` for `typed` (not folded yet); `textAt(i)` gives text i itself.
// A blank typed text matches nothing.
template <typename TextAt>
RankedTexts rankTexts(const SearchKeys& keys, std::string_view typed, TextAt textAt);

// --- implementation of the template ---

namespace detail {
struct RankBuckets {
  std::vector<std::uint32_t> beginning, containing, initials, fullPinyin;
  RankedTexts join(bool pinyinAsked);
};
PinyinMatch matchCutKeys(const PinyinQuery& query, std::string_view text);
}  // namespace detail

template <typename TextAt>
RankedTexts rankTexts(const SearchKeys& keys, std::string_view typed, TextAt textAt) {
  if (isBlank(typed)) return {};
  const std::string needle = fold(typed);
  const PinyinQuery query(typed);
  const bool longQuery = query.letters().size() > SearchKeys::kKeptKeys;
  detail::RankBuckets buckets;
  std::size_t hint = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string_view text = textAt(i);
    const std::string_view folded = keys.folded(i, text, hint);
    const auto number = static_cast<std::uint32_t>(i);
    if (beginsWithFolded(folded, needle)) {
      buckets.beginning.push_back(number);
    } else if (containsFolded(folded, needle)) {
      buckets.containing.push_back(number);
    } else if (!query.empty()) {
      const PinyinMatch match =
          longQuery && keys.keysCut(i) ? detail::matchCutKeys(query, text) : query.match(keys.keys(i));
      if (match == PinyinMatch::Initials) buckets.initials.push_back(number);
      if (match == PinyinMatch::FullPinyin) buckets.fullPinyin.push_back(number);
    }
  }
  return buckets.join(!query.empty());
}

}  // namespace tomeferry::search
