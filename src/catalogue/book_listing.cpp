#include "catalogue/book_listing.h"

#include "catalogue/catalogue_names.h"

namespace tomeferry::catalogue {
namespace {

// The rows an index gives for `query`, or nothing when the query is not one of the listings
// it holds (书名, 作者 and 大小 of 书库, where one of 类型, 书名, 作者 equals a text).
std::optional<BookRows> indexedRows(const std::shared_ptr<const CatalogueIndex>& index, const access::Query& query) {
  if (query.table != names::table() || query.where.size() != 1 ||
      query.columns != std::vector<std::string>{names::title(), names::author(), names::size()})
    return std::nullopt;
  const access::Condition& condition = query.where.front();
  if (condition.column == names::category()) {
    const RowNumbers* rows = index->categoryRows(condition.value);
    if (rows == nullptr) return BookRows{};
    return BookRows(index, std::shared_ptr<const RowNumbers>(index, rows));
  }
  if (condition.column == names::title())
    return BookRows(index, std::make_shared<const RowNumbers>(index->titleRows(condition.value)));
  if (condition.column == names::author())
    return BookRows(index, std::make_shared<const RowNumbers>(index->authorRows(condition.value)));
  return std::nullopt;
}

}  // namespace

void BookList::appendIndexedRows(BookRows rows) {
  std::vector<BookRow> copies;
  copies.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    copies.push_back({std::string(rows.title(i)), std::string(rows.author(i)), std::string(rows.bookSize(i))});
  if (!copies.empty()) appendRows(std::move(copies));
}

void listBooks(const std::string& cataloguePath, const Statement& statement, BookList& target) {
  target.removeAllRows();
  std::shared_ptr<const CatalogueIndex> index = currentIndex(cataloguePath);
  if (index->answers()) {
    if (std::optional<BookRows> rows = indexedRows(index, statement)) {
      if (!rows->empty()) target.appendIndexedRows(std::move(*rows));
      return;
    }
  }
  std::vector<BookRow> rows;
  {
    std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(cataloguePath);
    if (!connection) return;
    std::unique_ptr<access::Cursor> cursor = connection->run(statement);
    // Columns 0, 1 and 2 of every listing query are 书名, 作者 and 大小.
    for (; !cursor->atEnd(); cursor->next()) rows.push_back({cursor->text(0), cursor->text(1), cursor->text(2)});
  }  // the file is closed before the list sees a row
  if (!rows.empty()) target.appendRows(std::move(rows));
}

}  // namespace tomeferry::catalogue
