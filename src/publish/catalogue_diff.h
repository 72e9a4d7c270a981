#pragma once
// Two catalogues compared book by book, as readers would see the change.
//
// A book is a title and author pair. When a file has a pair on several rows, its first row is
// the book: a reader's download opens that row's address, so added, removed and changed compare
// first rows only. The later rows are still listed under their category, so they count in the
// rows per category, and pairs whose number of rows changed are reported apart.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "publish/catalogue_books.h"

namespace tomeferry::publish {

struct BookChange {
  CatalogueBooks::Row before = 0, after = 0;  // the pair's first row in each file
  bool size = false, category = false, address = false;
};

// A pair both files have, on a different number of rows.
struct RowsChange {
  CatalogueBooks::Row beforeRow = 0, afterRow = 0;  // its first row in each file
  std::uint32_t before = 0, after = 0;              // its rows in each file
};

struct CatalogueDiff {
  std::size_t added = 0, removed = 0, changed = 0, unchanged = 0, rowsChanged = 0;
  // The first few of each, in the order of their first rows.
  std::vector<CatalogueBooks::Row> addedRows;    // in `after`
  std::vector<CatalogueBooks::Row> removedRows;  // in `before`
  std::vector<BookChange> changes;
  std::vector<RowsChange> rowsChanges;
  // The two files' rows hold the same texts in the same order: a reader sees no change at all.
  bool identical = false;

  // Added, removed or changed books, or a pair listed on more or fewer rows than before.
  bool booksDiffer() const { return added || removed || changed || rowsChanged; }
};

// Keeps at most `examples` examples of each kind.
CatalogueDiff compareCatalogues(const CatalogueBooks& before, const CatalogueBooks& after, std::size_t examples);

}  // namespace tomeferry::publish
