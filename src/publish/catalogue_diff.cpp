/*
 * Compares two catalogues book by book, a book being a title and author pair taken at its first
 * row. Each book in `after` is looked up in `before` to count it as added, changed or unchanged,
 * and to see if its number of rows changed. A second pass counts the books of `before` that
 * `after` lacks. Counts keep growing past `examples`; only the stored examples stop.
 */
#include "publish/catalogue_diff.h"

namespace tomeferry::publish {

CatalogueDiff compareCatalogues(const CatalogueBooks& before, const CatalogueBooks& after, std::size_t examples) {
  using C = CatalogueBooks;
  CatalogueDiff diff;
  // Same row count and fingerprint means the same texts in the same order, whatever the book
  // counts below say.
  diff.identical = before.rowCount() == after.rowCount() && before.fingerprint() == after.fingerprint();

  for (C::Book book = 0; book < after.bookCount(); ++book) {
    const C::Row row = after.firstRow(book);
    const std::optional<C::Book> old = before.find(after, book);
    if (!old) {
      if (++diff.added <= examples) diff.addedRows.push_back(row);
      continue;
    }
    const C::Row oldRow = before.firstRow(*old);
    BookChange change{oldRow, row};
    // Only size, category and address are compared, since the title and author already match by
    // the lookup.
    change.size = before.text(oldRow, C::kSize) != after.text(row, C::kSize);
    change.category = before.text(oldRow, C::kCategory) != after.text(row, C::kCategory);
    change.address = before.text(oldRow, C::kAddress) != after.text(row, C::kAddress);
    if (change.size || change.category || change.address) {
      if (++diff.changed <= examples) diff.changes.push_back(change);
    } else {
      ++diff.unchanged;
    }
    // Counted apart from `changed`, so a book can show up in both.
    if (before.rowsOf(*old) != after.rowsOf(book) && ++diff.rowsChanged <= examples)
      diff.rowsChanges.push_back({oldRow, row, before.rowsOf(*old), after.rowsOf(book)});
  }
  for (C::Book book = 0; book < before.bookCount(); ++book) {
    if (after.find(before, book)) continue;
    if (++diff.removed <= examples) diff.removedRows.push_back(before.firstRow(book));
  }
  return diff;
}

}  // namespace tomeferry::publish
