#pragma once
// A row of an Access 2000 or later table read as mdb_read_row reads it, without its costs (an
// allocation and a library call per row, a pass over every column twice). It leaves in every
// column the bounds of its value (cur_value_start, cur_value_len) that mdb_read_row leaves, and
// answers as it does. It reads nothing outside the row: a row whose reading by mdb_read_row
// would look outside it, or that is not of the usual shape, is left to mdb_read_row itself,
// so the answer is the library's on every row, sound or not.
#include "platform/mdb_library.h"

namespace tomeferry::platform::mdb {

// True when the rows of `table` can be read here: a Jet 4 table, no column bound to a buffer,
// no search conditions given to the library, deleted rows skipped. Checked once per walk.
bool rowsCanBeCracked(const MdbTableDef* table);

enum class Cracked {
  No,         // mdb_read_row reads no row there
  Inside,     // read, and every value lies within its row
  Outside,    // read, and a value reaches outside its row (or has a negative length)
  ByLibrary,  // read by mdb_read_row itself: its values are still to be checked
};

// mdb_read_row(table, row) for such a table, on the page in the handle's buffer.
Cracked crackRow(MdbTableDef* table, unsigned row);

}  // namespace tomeferry::platform::mdb
