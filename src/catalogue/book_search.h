#pragma once
// The two searches: the rows whose title (or author) equals the typed text, as the title and
// author statements find them; and, only when there are none and the text is not blank, the
// rows that match it in part (search/ranked_search.h for the ranks), each row once.
#include <cstddef>
#include <string>

#include "catalogue/book_listing.h"

namespace tomeferry::catalogue {

enum class SearchColumn { Title, Author };

struct SearchOutcome {
  bool exact = true;  // exact rows were listed (or none were found for a blank text)
  std::size_t beginning = 0, containing = 0, initials = 0, fullPinyin = 0;
  bool pinyinAsked = false;  // the text could be pinyin, so pinyin was tried
  std::size_t partialRows() const { return beginning + containing + initials + fullPinyin; }
};

// Empties `target` and lists the search's rows into it. Answered from the file's index when
// it answers, else from the file's texts read afresh, matched the same way.
SearchOutcome searchBooks(const std::string& cataloguePath, SearchColumn column, const std::string& typed,
                          BookList& target);

}  // namespace tomeferry::catalogue
