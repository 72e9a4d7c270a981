/*
 * Checks whether a table's rows can be read directly, then reads one row's value bounds straight
 * from the handle's page buffer, handing any row it cannot read with certainty to mdb_read_row.
 * The caller checks rowsCanBeCracked once per walk, then calls crackRow for each row of the page
 * in pg_buf.
 */
#include "platform/mdb_row_crack.h"

#include <vector>

namespace tomeferry::platform::mdb {
namespace {

// The low 13 bits of a row's entry in the page's offset table give the row's start; higher bits
// are flags such as kDeleted.
constexpr unsigned kOffsetMask = 0x1FFF;
constexpr unsigned kDeleted = 0x4000;  // as mdb_read_row names the flag it skips rows by
constexpr unsigned kHighestRow = 1000;  // mdb_find_row's own limit
constexpr unsigned kColumnCountSize = 2;

// Little-endian 16-bit value; the caller must make sure that at + 1 lies inside the page.
unsigned int16At(const unsigned char* page, unsigned at) { return page[at] | static_cast<unsigned>(page[at + 1]) << 8; }

struct Bounds {
  int start;
  int length;
  bool null;
};

}  // namespace

bool rowsCanBeCracked(const MdbTableDef* table) {
  const MdbHandle* mdb = table->entry->mdb;
  // crackRow reads pg_buf up to pg_size, so the size must fit the buffer.
  if (mdb->f->jet_version == MDB_VER_JET3 || mdb->fmt->pg_size <= 0 ||
      static_cast<std::size_t>(mdb->fmt->pg_size) > sizeof(mdb->pg_buf))
    return false;
  // crackRow indexes columns up to num_cols, so the count and the array must agree.
  if (table->sarg_tree != nullptr || table->noskip_del || table->is_temp_table || table->num_cols == 0 ||
      table->columns == nullptr || table->num_cols != table->columns->len)
    return false;
  for (guint i = 0; i < table->columns->len; ++i) {
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (column->bind_ptr != nullptr || column->len_ptr != nullptr) return false;
  }
  return true;
}

// Follows mdb_find_row, mdb_read_row and mdb_crack_row step by step, with their own arithmetic,
// so that a row they read is read the same here; where they would fail, or would read a byte
// outside the row, the library reads the row itself.
Cracked crackRow(MdbTableDef* table, unsigned row) {
  MdbHandle* mdb = table->entry->mdb;
  const unsigned char* page = mdb->pg_buf;
  const unsigned pageSize = static_cast<unsigned>(mdb->fmt->pg_size);
  const unsigned rowCountAt = static_cast<unsigned>(mdb->fmt->row_count_offset);
  auto library = [&] { return mdb_read_row(table, row) ? Cracked::ByLibrary : Cracked::No; };

  // Row r's entry is the two bytes at rowCountAt + 2 + 2r, so those bytes must lie inside the
  // page.
  if (row > kHighestRow || rowCountAt + 4 + 2 * row > pageSize) return library();
  const unsigned stated = int16At(page, rowCountAt + 2 + 2 * row);
  const unsigned rowStart = stated & kOffsetMask;
  // Rows are stored from the page's end downwards: row 0 ends at the page end, and row r ends
  // where row r−1 starts. With pageSize 4096 and row 0 at 4000, rowSize is 96 and rowEnd is 4095.
  const unsigned nextStart = row == 0 ? pageSize : int16At(page, rowCountAt + 2 * row) & kOffsetMask;
  if (rowStart >= pageSize || rowStart > nextStart || nextStart > pageSize || nextStart == rowStart ||
      (stated & kDeleted) != 0)
    return library();
  const unsigned rowSize = nextStart - rowStart;
  if (rowSize < kColumnCountSize) return library();
  const unsigned rowEnd = rowStart + rowSize - 1;

  // The first two bytes hold the column count. The null mask is the last maskSize bytes, one bit
  // per column: 10 columns give 2 bytes, at rowEnd − 1 and rowEnd.
  const unsigned rowColumns = int16At(page, rowStart);
  const unsigned maskSize = (rowColumns + 7) / 8;
  if (maskSize + 1 >= rowEnd || maskSize > rowSize) return library();
  const unsigned char* nullMask = page + rowEnd - maskSize + 1;

  unsigned rowVarColumns = 0;
  unsigned offsetsEnd = 0;  // the offset table: entry i at offsetsEnd - 2 * i
  if (table->num_var_cols > 0) {
    if (rowEnd < rowStart + maskSize + 1) return library();
    // The variable-column count sits in the two bytes just below the mask, and the offset table
    // runs downwards beneath it.
    rowVarColumns = int16At(page, rowEnd - maskSize - 1);
    if (maskSize + 3 + rowVarColumns * 2 + 2 > rowEnd) return library();
    offsetsEnd = rowEnd - maskSize - 3;
    if (offsetsEnd < rowStart + 2 * rowVarColumns) return library();
  }
  const unsigned rowFixedColumns = rowColumns - rowVarColumns;

  // Reused across calls, so no row costs an allocation.
  thread_local std::vector<Bounds> bounds;
  bounds.resize(table->num_cols);
  unsigned fixedFound = 0;
  for (unsigned i = 0; i < table->num_cols; ++i) {
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (column->col_num < 0 || static_cast<unsigned>(column->col_num) / 8 >= maskSize) return library();
    // A set bit means the column holds a value.
    const bool null = !(nullMask[column->col_num / 8] & (1 << (column->col_num % 8)));
    long long start = 0;
    long long length = 0;
    bool present = true;
    if (column->is_fixed && fixedFound < rowFixedColumns) {
      const unsigned columnStart = static_cast<unsigned>(column->fixed_offset) + kColumnCountSize;
      start = static_cast<int>(rowStart + columnStart);
      length = column->col_size;
      ++fixedFound;
    } else if (!column->is_fixed && column->var_col_num < rowVarColumns) {
      const unsigned columnStart = int16At(page, offsetsEnd - 2 * column->var_col_num);
      start = static_cast<int>(rowStart + columnStart);
      // Each value ends where the next offset-table entry starts.
      length = static_cast<int>(int16At(page, offsetsEnd - 2 * (column->var_col_num + 1)) - columnStart);
    } else {
      // A column the row does not hold becomes null.
      present = false;
    }
    // A value that would end past the row's last byte is left to the library.
    if (start + length < 0 || start + length > static_cast<long long>(rowStart + rowSize)) return library();
    bounds[i] = {static_cast<int>(start), static_cast<int>(length), null || !present};
  }

  // What mdb_read_row then leaves in each unbound column; and whether each value lies within
  // the row, as the walk asks of every row.
  bool inside = true;
  for (unsigned i = 0; i < table->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    const Bounds& b = bounds[i];
    if (column->col_type == MDB_BOOL) {
      // A boolean's value is its mask bit, so only the null flag is kept.
      column->cur_value_len = b.null;
    } else if (b.null || b.length == 0) {
      column->cur_value_start = 0;
      column->cur_value_len = 0;
    } else {
      column->cur_value_start = b.start;
      column->cur_value_len = b.length;
      // The value must start at or after rowStart and end at or before nextStart.
      if (b.length < 0 || b.start < static_cast<int>(rowStart) || b.start > static_cast<int>(nextStart) - b.length)
        inside = false;
    }
  }
  return inside ? Cracked::Inside : Cracked::Outside;
}

}  // namespace tomeferry::platform::mdb
