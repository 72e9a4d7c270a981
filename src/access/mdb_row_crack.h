#pragma once
// A row of an Access 2000 or later table read as mdb_read_row reads it, without its costs (an
// allocation and a library call per row, every column's definition visited twice). It finds
// the bounds of every column's value that mdb_read_row leaves in cur_value_start and
// cur_value_len, and answers as it does. It reads nothing outside the row: a row whose reading
// by mdb_read_row would look outside it, or that is not of the usual shape, is left to
// mdb_read_row itself, so the answer is the library's on every row, sound or not.
#include <cstddef>
#include <vector>

#include "access/mdbtools_internals.h"

namespace tomeferry::access::mdb {

// A row's offset on its data page carries flags in its high bits.
constexpr unsigned kRowOffsetMask = 0x1FFF;
constexpr unsigned kRowDeleted = 0x8000;  // deleted, or the data of a moved row
constexpr unsigned kRowMoved = 0x4000;    // the place of a moved row: holds a pointer to it

enum class Cracked {
  No,         // mdb_read_row reads no row there
  Inside,     // read, and every value lies within its row
  Outside,    // read, and a value reaches outside its row (or has a negative length)
  ByLibrary,  // read by mdb_read_row itself, into the columns: its values are still to be checked
};

class RowCracker {
 public:
  // True when the rows of `table` can be read here: a Jet 4 table, no column bound to a
  // buffer, no search conditions given to the library, deleted rows skipped.
  static bool canCrack(const MdbTableDef* table);

  explicit RowCracker(MdbTableDef* table);

  // mdb_read_row(table, row), on the page in the handle's buffer.
  Cracked read(unsigned row);

  // After Inside or Outside: where column `i`'s value lies in the page buffer, as mdb_read_row
  // would have left it in the column (length 0: null or empty; a flag's length is its null bit).
  int start(std::size_t i) const { return bounds_[i].start; }
  int length(std::size_t i) const { return bounds_[i].length; }

 private:
  struct Layout {
    bool fixed;
    bool flag;  // a Yes/No column, held in the null mask
    unsigned nullByte;
    unsigned char nullBit;
    unsigned varColumn;
    unsigned fixedStart;  // from the row's start
    int size;
    unsigned fixedRank;  // among the fixed columns, in the definition's order
  };
  struct Bounds {
    int start;
    int length;
  };

  MdbTableDef* table_;
  std::vector<Layout> layout_;
  std::vector<Bounds> bounds_;
  unsigned nullBytes_ = 0;  // the null mask bytes the columns' bits need
};

}  // namespace tomeferry::access::mdb
