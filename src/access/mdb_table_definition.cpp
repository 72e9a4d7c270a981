#include "access/mdb_table_definition.h"

#include <algorithm>

namespace tomeferry::access::mdb {
namespace {

// The table scan walks the usage map (the bitmap of the table's data pages) without
// looking at its length: a damaged definition page that yields an empty map made
// mdbtools read through a null pointer. A map is a type byte, then either a first page
// number and a bitmap (type 0) or the numbers of the pages holding the bitmap (type 1).
bool usageMapIsSound(const MdbTableDef* table) {
  constexpr std::size_t kTypeAndFirstEntry = 5;
  if (table->usage_map == nullptr || table->map_sz < kTypeAndFirstEntry) return false;
  return table->usage_map[0] == 0 || table->usage_map[0] == 1;
}

// The usage map is a row on a page of its own, named in the definition. mdbtools takes
// whatever its page buffer holds for that row when the page lies beyond the end of the
// file, so a file cut short would pass for a table without data pages.
bool usageMapLiesInFile(const MdbCatalogEntry* entry, std::uint32_t pageCount) {
  MdbHandle* mdb = entry->mdb;
  if (mdb_read_alt_pg(mdb, entry->table_pg) != mdb->fmt->pg_size) return false;
  auto pointer = static_cast<std::uint32_t>(mdb_get_int32(mdb->alt_pg_buf, mdb->fmt->tab_usage_map_offset));
  std::uint32_t page = pointer >> 8;
  return page > 0 && page < pageCount;
}

// Access 2010 and later mark a calculated column in the byte after the flags of the column's
// entry in the definition, which mdbtools does not keep. The entries follow the definition's
// fixed part and its index entries and may run on into continuation pages (each named at byte
// 4 of the one before, its bytes following its 8-byte header), as mdbtools reads them.
constexpr unsigned char kCalculatedFlags = 0xC0;
// Access allows 32 indexes on a table; a definition stating far more is damaged.
constexpr unsigned kMostIndexes = 256;
constexpr std::size_t kContinuationHeader = 8;

bool readCalculatedColumns(const MdbTableDef* table, std::uint32_t pageCount, std::vector<int>& calculated) {
  MdbHandle* mdb = table->entry->mdb;
  const MdbFormatConstants* fmt = mdb->fmt;
  if (mdb->f->jet_version < MDB_VER_ACCDB_2010) return true;
  const auto pageSize = static_cast<std::size_t>(fmt->pg_size);
  const std::size_t first =
      fmt->tab_cols_start_offset + static_cast<std::size_t>(table->num_real_idxs) * fmt->tab_ridx_entry_size;
  const std::size_t end = first + static_cast<std::size_t>(table->num_cols) * fmt->tab_col_entry_size;
  std::vector<unsigned char> definition;
  std::vector<std::uint32_t> pages;
  for (auto page = static_cast<std::uint32_t>(table->entry->table_pg); definition.size() < end;) {
    if (page == 0 || page >= pageCount || std::find(pages.begin(), pages.end(), page) != pages.end() ||
        mdb_read_alt_pg(mdb, page) != fmt->pg_size)
      return false;
    pages.push_back(page);
    definition.insert(definition.end(), mdb->alt_pg_buf + (definition.empty() ? 0 : kContinuationHeader),
                      mdb->alt_pg_buf + pageSize);
    page = static_cast<std::uint32_t>(mdb_get_int32(mdb->alt_pg_buf, 4));
  }
  for (std::size_t at = first; at < end; at += fmt->tab_col_entry_size)
    if (definition[at + fmt->col_flags_offset + 1] & kCalculatedFlags)
      calculated.push_back(definition[at + fmt->col_num_offset]);
  return true;
}

}  // namespace

bool calculatedValue(const unsigned char* stored, std::size_t size, const unsigned char** value,
                     std::size_t* valueSize) {
  constexpr std::size_t kLengthAt = 16;
  constexpr std::size_t kValueAt = kLengthAt + 4;
  if (size < kValueAt) return false;
  const std::size_t length = stored[kLengthAt] | stored[kLengthAt + 1] << 8 | stored[kLengthAt + 2] << 16 |
                             static_cast<std::size_t>(stored[kLengthAt + 3]) << 24;
  if (length > size - kValueAt) return false;
  *value = stored + kValueAt;
  *valueSize = length;
  return true;
}

bool TableDefinition::isCalculated(const MdbColumn& column) const {
  return std::find(calculated_.begin(), calculated_.end(), column.col_num) != calculated_.end();
}

TableDefinition::TableDefinition(MdbCatalogEntry* entry, std::uint32_t pageCount) {
  if (entry == nullptr) return;
  table_ = mdb_read_table(entry);
  if (table_ == nullptr) return;
  // mdbtools cracks every row into a fixed array of MDB_MAX_COLS fields, trusting the
  // column count that the definition page states; it finds the column entries behind the
  // index entries, as many as the page states, following continuation pages that far.
  bool trusted = table_->num_cols > 0 && table_->num_cols <= MDB_MAX_COLS && table_->num_real_idxs <= kMostIndexes &&
                 usageMapIsSound(table_) && usageMapLiesInFile(entry, pageCount);
  if (trusted) {
    GPtrArray* columns = mdb_read_columns(table_);
    trusted =
        columns != nullptr && columns->len == table_->num_cols && readCalculatedColumns(table_, pageCount, calculated_);
  }
  if (!trusted) {
    mdb_free_tabledef(table_);
    table_ = nullptr;
  }
}

TableDefinition::~TableDefinition() {
  if (table_ != nullptr) mdb_free_tabledef(table_);
}

}  // namespace tomeferry::access::mdb
