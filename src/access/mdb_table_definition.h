#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "access/mdbtools_internals.h"

namespace tomeferry::access::mdb {

// A table's definition and columns, read with the checks mdbtools leaves out.
class TableDefinition {
 public:
  // `entry` may be null; `pageCount` is the number of pages in the file. get() is null
  // when the definition cannot be read or cannot be trusted.
  TableDefinition(MdbCatalogEntry* entry, std::uint32_t pageCount);
  ~TableDefinition();
  TableDefinition(const TableDefinition&) = delete;
  TableDefinition& operator=(const TableDefinition&) = delete;

  MdbTableDef* get() const { return table_; }

  // True for a calculated column (Access 2010 and later): each row stores the value worked
  // out from the column's expression, behind a header of its own (calculatedValue).
  bool isCalculated(const MdbColumn& column) const;

 private:
  MdbTableDef* table_ = nullptr;
  std::vector<int> calculated_;  // col_num of each calculated column
};

// The value inside a calculated column's stored bytes: a header of 16 bytes, the value's
// length in 4 bytes, the value, then 3 more bytes. False when the bytes cannot hold what they
// state.
bool calculatedValue(const unsigned char* stored, std::size_t size, const unsigned char** value,
                     std::size_t* valueSize);
// The room a calculated value's header and trailer take beside the value in a column's size.
inline constexpr std::size_t kCalculatedOverhead = 23;

}  // namespace tomeferry::access::mdb
