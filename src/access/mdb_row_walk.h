#pragma once
// A table's rows in table order, row by row, and what the walk saw of the table's health.
//
// When an edited row no longer fits its page, Access leaves a pointer at the row's place
// and stores the row on another page, marked there so that scans pass over it. Access
// delivers such a row at its place; mdbtools' own scan delivers it where its data lies.
// The walk follows the pointer, so every row comes once, at its place.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "access/mdb_row_crack.h"
#include "access/mdbtools_internals.h"
#include "access/pages_ahead.h"

namespace tomeferry::access::mdb {

class RowWalk {
 public:
  // `table` is a checked definition (TableDefinition); `pageCount` the file's pages;
  // `image` the whole file when the session holds it in memory, or null; `pageFile` a
  // descriptor of the file to read pages from, or -1 to leave reading to mdbtools. With
  // `ownRowReading`, rows of a table no column of which is bound are read by a RowCracker, which
  // answers as mdb_read_row does, at a fraction of its cost; their values are then found by
  // value(), not in the columns.
  RowWalk(MdbTableDef* table, std::uint32_t pageCount, const unsigned char* image = nullptr, int pageFile = -1,
          bool ownRowReading = false);

  // Makes the next row current, as mdb_read_row does: bound columns are filled and every
  // column notes where its value lies in the handle's page buffer, which holds the row's
  // page until the next call. False at the end.
  bool next();

  // True once the walk met what a whole table does not hold: a page of its map outside
  // the file or not one of its data pages, a map that cannot be read, a row that does not
  // decode (or holds a value outside itself), a pointer to no moved row or to a row that is
  // not a moved row's data. Such pages and rows are passed over.
  bool damaged() const { return damaged_; }

  // Where column `i` of the table (in its definition's order) has its value on the current
  // row, in the handle's page buffer: its start and length as mdb_read_row leaves them in the
  // column's cur_value_start and cur_value_len.
  std::pair<int, int> value(std::size_t i) const {
    if (cracked_) return {cracker_->start(i), cracker_->length(i)};
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table_->columns, i));
    return {column->cur_value_start, column->cur_value_len};
  }

  // Where the current row stands in table order: its page and its slot there (a moved row's
  // place, not where its data lies). Valid after next() returned true.
  std::uint32_t placePage() const { return page_; }
  unsigned placeSlot() const { return row_ - 1; }
  // Makes the row standing at slot `slot` of page `page` (as placePage and placeSlot gave it)
  // the current row, alone: as next() reads it, moved rows followed, with the same checks.
  // False when no row of the table can be read there. The walk does not go on from it.
  bool readAt(std::uint32_t page, unsigned slot);

 private:
  bool nextPage();
  std::uint64_t nextListedPage();
  bool loadMapPage(std::uint32_t page);
  bool readPage(std::uint32_t page, bool inOrder = false);
  bool readAhead(std::uint32_t page);
  bool isTableDataPage() const;
  bool readRow(unsigned row);
  bool readMovedRow(unsigned row);

  MdbTableDef* table_;
  MdbHandle* mdb_;
  std::uint32_t pageCount_;
  const unsigned char* image_;
  int pageFile_;
  std::uint32_t page_ = 0;  // the page being walked
  unsigned row_ = 0;
  unsigned rows_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool awayFromPage_ = false;  // the page buffer holds a moved row's page
  bool damaged_ = false;
  std::unique_ptr<RowCracker> cracker_;
  bool cracked_ = false;       // the current row was read by the cracker
  std::uint32_t mapPage_ = 0;  // the page of the map whose bits are loaded
  std::vector<unsigned char> mapBits_;
  std::set<std::uint32_t> movedRows_;  // page << 8 | row of moved rows delivered
  std::unique_ptr<PagesAhead> ahead_;  // pages read ahead from the file in table order
};

}  // namespace tomeferry::access::mdb
