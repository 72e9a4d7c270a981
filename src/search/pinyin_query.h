#pragma once
// A typed text read as a pinyin query, and its matching against pinyin keys.
//
// The query is folded (full-width letters, upper case) and its blanks and apostrophes are
// dropped ("dou'po", "dou po cang qiong"); what is left must be ASCII letters and digits,
// else it is no pinyin query at all (a text with Chinese characters is searched as text).
// Blanks only, or nothing, is no query and matches nothing.
//
// Matching starts at a text's first character that takes part in its keys: a reader types
// a title's pinyin from its start. Anywhere is offered for the search to choose, but two or
// three initials match somewhere inside a large share of a million titles ("cs": 重生, 穿书,
// 城市, 传说 ...), which would bury the books meant.
//  - Initials: each query letter is the first letter of one reading of the next character
//    (dpcq → 斗破苍穹, cs → 重生 through chong, zs through zhong); a Latin letter or digit of
//    the text is matched by itself.
//  - Full pinyin: the query is a prefix of the text's whole pinyin, each ideograph read by any
//    of its readings (doupo, doupocangq, chongsheng); the query may end inside a syllable.
#include <string>
#include <string_view>

#include "search/pinyin_keys.h"

namespace tomeferry::search {

enum class PinyinMatch { None, Initials, FullPinyin };
enum class PinyinAnchor { Start, Anywhere };

class PinyinQuery {
 public:
  explicit PinyinQuery(std::string_view typed);

  // No letters to match: every match answers None.
  bool empty() const { return letters_.empty(); }
  const std::string& letters() const { return letters_; }

  bool matchesInitials(PinyinKeys keys, PinyinAnchor anchor = PinyinAnchor::Start) const;
  bool matchesFullPinyin(PinyinKeys keys, PinyinAnchor anchor = PinyinAnchor::Start) const;
  // The better of the two kinds (initials first), or None.
  PinyinMatch match(PinyinKeys keys, PinyinAnchor anchor = PinyinAnchor::Start) const;

 private:
  bool initialsFrom(PinyinKeys keys, std::size_t start) const;
  bool fullPinyinFrom(PinyinKeys keys, std::size_t start) const;

  std::string letters_;
  // Query positions reached so far while matching full pinyin, kept to spare an allocation
  // per text: a query serves one thread at a time.
  mutable std::vector<std::uint32_t> reached_, next_;
};

}  // namespace tomeferry::search
