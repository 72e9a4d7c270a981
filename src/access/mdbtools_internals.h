#pragma once
// mdbtools' C header, included the one way that compiles in C++: it opens extern "C"
// before including glib, and glib's C++ parts must not end up inside that block.
//
// The reader goes below the library's documented calls: it reads pages and rows itself where
// the library is slow or would trust a damaged file. What it relies on of the library's inner
// workings, as mdbtools 1.0.0 has them (the top CMakeLists.txt refuses another release until
// this list has been checked against it):
//  - MdbHandle: pg_buf and alt_pg_buf (the current page, filled by mdb_read_pg and
//    mdb_read_alt_pg, which also set cur_pg), cur_pos, iconv_in and iconv_out (replaced to get
//    GB18030 texts), fmt (pg_size, row_count_offset, tab_usage_map_offset, tab_cols_start_offset,
//    tab_ridx_entry_size, tab_col_entry_size, col_flags_offset, col_num_offset: a table
//    definition's layout, read to check it) and f (jet_version,
//    db_key, stream: the FILE the handle reads pages from).
//  - MdbCatalogEntry: mdb, object_name, object_type, table_pg.
//  - MdbTableDef: entry, num_cols, num_var_cols, num_rows, num_real_idxs, columns, usage_map and
//    map_sz, sarg_tree, noskip_del, is_temp_table.
//  - MdbColumn: name, col_type, col_size, col_num, var_col_num, is_fixed, fixed_offset,
//    bind_ptr, len_ptr, and cur_value_start / cur_value_len as mdb_read_row leaves them (where a
//    value lies in pg_buf; RowCracker repeats that arithmetic and mdb_crack_row's).
//  - mdb_find_row / mdb_find_pg_row (a row's offset and length on its page, slots limited to
//    1000), mdb_read_row (skips rows flagged 0x4000, follows nothing), mdb_unicode2ascii (with
//    the handle's iconv_out), mdb_col_to_string, mdb_get_int16 / mdb_get_int32 / mdb_put_int16.
//  - The environment variables it reads: MDBOPTS, MDBPATH, MDBICONV, MDB_JET3_CHARSET; MDBOPTS
//    once, at the first mdb_get_option (which opening a file calls).
#include <glib.h>
#include <locale.h>
#include <mdbtools.h>

namespace tomeferry::access::mdb {

// Clears the variables through which the user's environment would steer mdbtools
// (MDBOPTS switches debugging output and options on, MDBPATH makes it look for the file
// elsewhere), names GBK in MDBICONV and MDB_JET3_CHARSET, and has mdbtools read its options
// (unguarded, at their first use). Done once. Changing the
// environment races with any getenv on another thread, and Qt starts threads of its own
// with the application object: the programs call it first thing in main, through
// prepareCatalogueReading(); the first open calls it too, for code with no main of ours.
void neutraliseEnvironment();

// Makes `handle` hand out names and values as the program's texts, and read names given
// so, whatever the environment said when it was opened. Jet 4 stores UTF-16, handed out as
// GB18030 (GBK's bytes for every character GBK holds). Jet 3 stores the bytes of the system's
// code page, 936 here, handed out as stored (the table scan then gives its euro sign GB18030's
// form): glibc's GBK refuses the code page's user-defined
// characters and GB18030 its euro sign 0x80, while the stored bytes are what Windows shows and
// what a book is looked up by. False when the conversion cannot be set up.
bool useGbkTexts(MdbHandle* handle);

// While it lives, numbers are formatted on this thread as in the C locale ("7.5", never
// "7,5"), whatever locale the program set: mdbtools formats them with printf.
class CNumberFormat {
 public:
  CNumberFormat();
  ~CNumberFormat();
  CNumberFormat(const CNumberFormat&) = delete;
  CNumberFormat& operator=(const CNumberFormat&) = delete;

 private:
  locale_t previous_;
};

}  // namespace tomeferry::access::mdb
