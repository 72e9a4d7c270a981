#pragma once
#include <cstdint>

#include "platform/mdb_library.h"

namespace tomeferry::platform::mdb {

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

 private:
  MdbTableDef* table_ = nullptr;
};

}  // namespace tomeferry::platform::mdb
