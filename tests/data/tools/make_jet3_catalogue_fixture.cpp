// Writes catalogue-jet3.mdb: a copy of real/testV1997-gbk.mdb (Access 97, Jet 3) whose table
// Table1 is renamed 书库.
//
//   make_jet3_catalogue_fixture tests/data/real/testV1997-gbk.mdb tests/data/catalogue-jet3.mdb
//
// No Access writer is at hand. A table's name is its row in the system table MSysObjects;
// Jet 3 stores names in the system's code page, GBK here, so the row's Name field gets the
// four GBK bytes of 书库 and is packed back with mdbtools' own row packing, as in
// make_long_title_fixture.cpp. The table's rows and columns stay as they are.
#include <glib.h>
#include <mdbtools.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s testV1997-gbk.mdb catalogue-jet3.mdb\n", argv[0]);
    return 2;
  }
  std::filesystem::copy_file(argv[1], argv[2], std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(argv[2], std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

  setenv("MDBICONV", "GBK", 1);
  setenv("MDB_JET3_CHARSET", "GBK", 1);
  MdbHandle* mdb = mdb_open(argv[2], MDB_WRITABLE);
  if (mdb == nullptr || mdb_read_catalog(mdb, MDB_TABLE) == nullptr) return 1;
  char systemTable[] = "MSysObjects";
  MdbTableDef* table = mdb_read_table_by_name(mdb, systemTable, MDB_TABLE);
  if (table == nullptr || mdb_read_columns(table) == nullptr) return 1;
  mdb_read_indices(table);

  int nameColumn = -1;
  for (unsigned i = 0; i < table->num_cols; ++i)
    if (std::strcmp(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name, "Name") == 0)
      nameColumn = static_cast<int>(i);
  if (nameColumn < 0) return 1;
  static char name[MDB_BIND_SIZE];
  mdb_bind_column(table, nameColumn + 1, name, nullptr);
  std::string replacement = "\xca\xe9\xbf\xe2";  // 书库 in GBK
  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) {
    if (std::strcmp(name, "Table1") != 0) continue;
    int row = static_cast<int>(table->cur_row) - 1;
    int start = 0;
    std::size_t size = 0;
    mdb_find_row(mdb, row, &start, &size);
    MdbField fields[MDB_MAX_COLS];
    int count = mdb_crack_row(table, start & 0x1fff, size, fields);
    for (int i = 0; i < count; ++i) {
      if (fields[i].colnum != nameColumn) continue;
      fields[i].value = replacement.data();
      fields[i].siz = static_cast<int>(replacement.size());
    }
    unsigned char packed[MDB_PGSIZE];
    int packedSize = mdb_pack_row(table, packed, count, fields);
    if (mdb_replace_row(table, row, packed, packedSize) != 0) return 1;
    std::printf("Table1 renamed\n");
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return 0;
  }
  std::fprintf(stderr, "Table1 not found\n");
  return 1;
}
