/*
 * Searches run in two stages. searchBooks first lists the exact matches through a CountingList,
 * and it stops there when any were found or the text is blank, returning a default outcome with
 * exact true. Otherwise the rows that match in part are ranked. When the index answers,
 * searchIndex uses its cached search keys and hands row numbers to the list. Otherwise searchFile
 * reads every row from the file and builds the keys afresh.
 */
#include "catalogue/book_search.h"

#include "catalogue/catalogue_names.h"
#include "catalogue/search_keys_cache.h"
#include "catalogue/statements.h"
#include "search/text_fold.h"

namespace tomeferry::catalogue {
namespace {

// Passes rows on to the list it stands for and counts them.
class CountingList final : public BookList {
 public:
  explicit CountingList(BookList& target) : target_(target) {}
  void removeAllRows() override { target_.removeAllRows(); }
  // Counts through both append paths, so searchBooks sees exact rows however listBooks delivered
  // them.
  void appendRows(std::vector<BookRow> rows) override {
    count += rows.size();
    target_.appendRows(std::move(rows));
  }
  void appendIndexedRows(BookRows rows) override {
    count += rows.size();
    target_.appendIndexedRows(std::move(rows));
  }
  std::size_t count = 0;

 private:
  BookList& target_;
};

SearchOutcome outcomeOf(const search::RankedTexts& ranked) {
  SearchOutcome outcome;
  // Any ranked result is a partial one, even when it found nothing.
  outcome.exact = false;
  outcome.beginning = ranked.beginning;
  outcome.containing = ranked.containing;
  outcome.initials = ranked.initials;
  outcome.fullPinyin = ranked.fullPinyin;
  outcome.pinyinAsked = ranked.pinyinAsked;
  return outcome;
}

SearchOutcome searchIndex(const std::shared_ptr<const CatalogueIndex>& index, SearchColumn column,
                          const std::string& typed, BookList& target) {
  const std::shared_ptr<const search::SearchKeys> keys = searchKeysOf(index, column);
  const CatalogueIndex& rows = *index;
  // The keys are numbered by row, so ranked.texts come back as index row numbers and the callback
  // resolves one to its text.
  search::RankedTexts ranked = search::rankTexts(*keys, typed, [&](std::size_t row) {
    const auto number = static_cast<RowNumber>(row);
    return column == SearchColumn::Title ? rows.title(number) : rows.author(number);
  });
  const SearchOutcome outcome = outcomeOf(ranked);
  if (!ranked.texts.empty())
    target.appendIndexedRows(BookRows(index, std::make_shared<const RowNumbers>(std::move(ranked.texts))));
  return outcome;
}

// For files the index does not answer for: every row's texts read from the file, matched
// as the index's would be.
SearchOutcome searchFile(const std::string& cataloguePath, SearchColumn column, const std::string& typed,
                         BookList& target) {
  std::vector<BookRow> all;
  {
    std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(cataloguePath);
    // An unreadable file gives all-zero counts; listBooks has already emptied the list.
    if (!connection) return outcomeOf({});
    std::unique_ptr<access::Cursor> cursor =
        connection->run({names::table(), {names::title(), names::author(), names::size()}, {}});
    for (; !cursor->atEnd(); cursor->next()) all.push_back({cursor->text(0), cursor->text(1), cursor->text(2)});
  }
  search::SearchKeys keys;
  keys.reserve(all.size());
  // The keys are added in row order, so key i is all[i] and the ranked indices point straight into
  // all.
  for (const BookRow& row : all) keys.add(column == SearchColumn::Title ? row.title : row.author);
  const search::RankedTexts ranked = search::rankTexts(keys, typed, [&](std::size_t i) -> std::string_view {
    return column == SearchColumn::Title ? all[i].title : all[i].author;
  });
  std::vector<BookRow> found;
  found.reserve(ranked.texts.size());
  // Rows are moved out of all, in the ranked order.
  for (std::uint32_t i : ranked.texts) found.push_back(std::move(all[i]));
  if (!found.empty()) target.appendRows(std::move(found));
  return outcomeOf(ranked);
}

}  // namespace

SearchOutcome searchBooks(const std::string& cataloguePath, SearchColumn column, const std::string& typed,
                          BookList& target) {
  CountingList counted(target);
  // listBooks empties the target through counted before it lists the exact rows.
  listBooks(cataloguePath, column == SearchColumn::Title ? titleStatement(typed) : authorStatement(typed), counted);
  // A blank text is searched for exactly and no further: in part it would match every book.
  if (counted.count > 0 || search::isBlank(typed)) return {};
  std::shared_ptr<const CatalogueIndex> index = currentIndex(cataloguePath);
  if (index->answers()) return searchIndex(index, column, typed, target);
  return searchFile(cataloguePath, column, typed, target);
}

}  // namespace tomeferry::catalogue
