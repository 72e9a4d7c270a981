#include "access/mdb_row_crack.h"

#include <algorithm>

namespace tomeferry::access::mdb {
namespace {

constexpr unsigned kHighestRow = 1000;  // mdb_find_row's own limit
constexpr unsigned kColumnCountSize = 2;

unsigned int16At(const unsigned char* page, unsigned at) { return page[at] | static_cast<unsigned>(page[at + 1]) << 8; }

}  // namespace

bool RowCracker::canCrack(const MdbTableDef* table) {
  const MdbHandle* mdb = table->entry->mdb;
  if (mdb->f->jet_version == MDB_VER_JET3 || mdb->fmt->pg_size <= 0 ||
      static_cast<std::size_t>(mdb->fmt->pg_size) > sizeof(mdb->pg_buf))
    return false;
  if (table->sarg_tree != nullptr || table->noskip_del || table->is_temp_table || table->num_cols == 0 ||
      table->columns == nullptr || table->num_cols != table->columns->len)
    return false;
  for (guint i = 0; i < table->columns->len; ++i) {
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (column->bind_ptr != nullptr || column->len_ptr != nullptr || column->col_num < 0) return false;
  }
  return true;
}

RowCracker::RowCracker(MdbTableDef* table) : table_(table), bounds_(table->num_cols) {
  unsigned fixedColumns = 0;
  for (unsigned i = 0; i < table->num_cols; ++i) {
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
    const bool fixed = column->is_fixed != 0;
    layout_.push_back({fixed, column->col_type == MDB_BOOL, static_cast<unsigned>(column->col_num) / 8,
                       static_cast<unsigned char>(1u << (column->col_num % 8)), column->var_col_num,
                       static_cast<unsigned>(column->fixed_offset) + kColumnCountSize, column->col_size,
                       fixed ? fixedColumns++ : 0});
    nullBytes_ = std::max(nullBytes_, layout_.back().nullByte + 1);
  }
}

// Follows mdb_find_row, mdb_read_row and mdb_crack_row step by step, with their own arithmetic,
// so that a row they read is read the same here; where they would fail, or would read a byte
// outside the row, the library reads the row itself.
Cracked RowCracker::read(unsigned row) {
  MdbHandle* mdb = table_->entry->mdb;
  const unsigned char* page = mdb->pg_buf;
  const unsigned pageSize = static_cast<unsigned>(mdb->fmt->pg_size);
  const unsigned rowCountAt = static_cast<unsigned>(mdb->fmt->row_count_offset);
  auto library = [&] { return mdb_read_row(table_, row) ? Cracked::ByLibrary : Cracked::No; };

  if (row > kHighestRow || rowCountAt + 4 + 2 * row > pageSize) return library();
  const unsigned stated = int16At(page, rowCountAt + 2 + 2 * row);
  const unsigned rowStart = stated & kRowOffsetMask;
  const unsigned nextStart = row == 0 ? pageSize : int16At(page, rowCountAt + 2 * row) & kRowOffsetMask;
  if (rowStart >= pageSize || rowStart > nextStart || nextStart > pageSize || nextStart == rowStart ||
      (stated & kRowMoved) != 0)  // mdb_read_row skips these rows, calling them deleted
    return library();
  const unsigned rowSize = nextStart - rowStart;
  if (rowSize < kColumnCountSize) return library();
  const unsigned rowEnd = rowStart + rowSize - 1;

  const unsigned rowColumns = int16At(page, rowStart);
  const unsigned maskSize = (rowColumns + 7) / 8;
  if (maskSize + 1 >= rowEnd || maskSize > rowSize) return library();
  const unsigned char* nullMask = page + rowEnd - maskSize + 1;

  unsigned rowVarColumns = 0;
  unsigned offsetsEnd = 0;  // the table of value offsets: entry i at offsetsEnd - 2 * i
  if (table_->num_var_cols > 0) {
    if (rowEnd < rowStart + maskSize + 1) return library();
    rowVarColumns = int16At(page, rowEnd - maskSize - 1);
    if (maskSize + 3 + rowVarColumns * 2 + 2 > rowEnd) return library();
    offsetsEnd = rowEnd - maskSize - 3;
    if (offsetsEnd < rowStart + 2 * rowVarColumns) return library();
  }
  const unsigned rowFixedColumns = rowColumns - rowVarColumns;

  // Each value where mdb_crack_row puts it, then what mdb_read_row leaves in the column; and
  // whether each value lies within the row, as the walk asks of every row.
  const long long end = static_cast<long long>(rowStart) + rowSize;
  // A column whose null bit lies beyond the row's mask sends the row to the library, wherever
  // it stands among the columns.
  if (nullBytes_ > maskSize) return library();
  bool inside = true;
  for (std::size_t i = 0; i < layout_.size(); ++i) {
    const Layout& column = layout_[i];
    const bool null = !(nullMask[column.nullByte] & column.nullBit);
    long long start = 0;
    long long length = 0;
    bool present = true;
    // mdb_crack_row gives the row's fixed values to the first fixed columns in order.
    if (column.fixed && column.fixedRank < rowFixedColumns) {
      start = static_cast<int>(rowStart + column.fixedStart);
      length = column.size;
    } else if (!column.fixed && column.varColumn < rowVarColumns) {
      const unsigned columnStart = int16At(page, offsetsEnd - 2 * column.varColumn);
      start = static_cast<int>(rowStart + columnStart);
      length = static_cast<int>(int16At(page, offsetsEnd - 2 * (column.varColumn + 1)) - columnStart);
    } else {
      present = false;
    }
    if (start + length < 0 || start + length > end) return library();
    Bounds& bounds = bounds_[i];
    if (column.flag) {
      bounds = {0, null || !present};
    } else if (null || !present || length == 0) {
      bounds = {0, 0};
    } else {
      bounds = {static_cast<int>(start), static_cast<int>(length)};
      if (length < 0 || start < rowStart) inside = false;
    }
  }
  return inside ? Cracked::Inside : Cracked::Outside;
}

}  // namespace tomeferry::access::mdb
