// Writes catalogue-memo-address.mdb: a copy of catalogue.mdb whose 下载地址 is a Memo
// column, with a 20,010-byte address (in GBK) on row 1 (斗破苍穹, 天蚕土豆).
//
//   make_memo_address_fixture tests/data/catalogue.mdb tests/data/catalogue-memo-address.mdb
//
// No Access writer is at hand, so the file is patched by hand:
// 1. In the table definition the names of the last two columns trade places: the Memo
//    column 简介 becomes 下载地址 and the Text column 下载地址 becomes 简介 (the names are
//    stored one after the other, so their bytes swap with nothing else moving).
// 2. The address, in UCS-2, goes onto new long-value (LVAL) pages appended to the file,
//    one piece per page, each piece led by the page and row of the next.
// 3. Row 1's memo field gets the 12-byte memo header (length, kind 0 = a chain of
//    pieces, the first piece's page and row), packed into the row with mdbtools' own
//    row packing as in make_long_title_fixture.cpp.
#include <glib.h>
#include <mdbtools.h>

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPiece = 4000;  // bytes of UCS-2 per LVAL page

std::string convert(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) std::perror("iconv");
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

void put16(std::string& bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

}  // namespace

// The address: a web address of 20,010 GBK bytes, Chinese in the middle.
std::string memoAddress() {
  std::string address = "http://dl.example.com/";  // 22 bytes
  for (int i = 0; i < 9990; ++i) address += "书";  // 19,980 bytes in GBK
  return address + "/end.zip";                     // 8 bytes
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s catalogue.mdb catalogue-memo-address.mdb\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  // 1. Swap the two column names.
  auto name = [](const char* utf8) {
    std::string ucs2 = convert(utf8, "UCS-2LE", "UTF-8");
    return std::string(1, static_cast<char>(ucs2.size())) + std::string(1, '\0') + ucs2;
  };
  std::string from = name("下载地址") + name("简介");
  std::string to = name("简介") + name("下载地址");
  std::size_t at = file.find(from);
  if (at == std::string::npos || file.find(from, at + 1) != std::string::npos) {
    std::fprintf(stderr, "column names not found once\n");
    return 1;
  }
  file.replace(at, from.size(), to);

  // 2. Append the LVAL pages: one row per page, at the end of the page.
  std::string ucs2 = convert(memoAddress(), "UCS-2LE", "UTF-8");
  const std::uint32_t firstPage = static_cast<std::uint32_t>(file.size() / kPage);
  std::size_t pieces = (ucs2.size() + kPiece - 1) / kPiece;
  for (std::size_t i = 0; i < pieces; ++i) {
    std::string piece = ucs2.substr(i * kPiece, kPiece);
    std::string page(kPage, '\0');
    page[0] = 0x01;  // a data page ...
    page[1] = 0x01;
    page.replace(4, 4, "LVAL");  // ... of long values
    std::size_t rowSize = 4 + piece.size();
    std::size_t rowStart = kPage - rowSize;
    put16(page, 2, static_cast<unsigned>(rowStart - 16));  // free space
    put16(page, 12, 1);                                    // one row
    put16(page, 14, static_cast<unsigned>(rowStart));
    std::uint32_t next = i + 1 < pieces ? (firstPage + static_cast<std::uint32_t>(i) + 1) << 8 : 0;
    put32(page, rowStart, next);
    page.replace(rowStart + 4, piece.size(), piece);
    file += page;
  }
  {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }

  // 3. Point row 1's memo field at the first piece.
  setenv("MDBICONV", "UTF-8", 1);
  MdbHandle* mdb = mdb_open(argv[2], MDB_WRITABLE);
  if (mdb == nullptr || mdb_read_catalog(mdb, MDB_TABLE) == nullptr) return 1;
  char tableName[] = "书库";
  MdbTableDef* table = mdb_read_table_by_name(mdb, tableName, MDB_TABLE);
  if (table == nullptr || mdb_read_columns(table) == nullptr) return 1;
  mdb_read_indices(table);
  int memoColumn = -1;
  for (unsigned i = 0; i < table->num_cols; ++i) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    if (std::strcmp(column->name, "下载地址") == 0 && column->col_type == MDB_MEMO) memoColumn = static_cast<int>(i);
  }
  if (memoColumn < 0) {
    std::fprintf(stderr, "no memo column 下载地址\n");
    return 1;
  }
  static char id[MDB_BIND_SIZE];
  mdb_bind_column(table, 1, id, nullptr);
  std::string header(12, '\0');
  put32(header, 0, static_cast<std::uint32_t>(ucs2.size()));  // kind 0 in the top byte
  put32(header, 4, firstPage << 8);
  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) {
    if (std::strcmp(id, "1") != 0) continue;
    int row = static_cast<int>(table->cur_row) - 1;
    int start = 0;
    std::size_t size = 0;
    mdb_find_row(mdb, row, &start, &size);
    MdbField fields[MDB_MAX_COLS];
    int count = mdb_crack_row(table, start & 0x1fff, size, fields);
    for (int i = 0; i < count; ++i) {
      if (fields[i].colnum != memoColumn) continue;
      fields[i].value = header.data();
      fields[i].siz = static_cast<int>(header.size());
      fields[i].is_null = 0;
    }
    unsigned char packed[MDB_PGSIZE];
    int packedSize = mdb_pack_row(table, packed, count, fields);
    if (mdb_replace_row(table, row, packed, packedSize) != 0) return 1;
    std::printf("row 1: 下载地址 is a memo of %zu bytes of UCS-2 on pages %u to %zu\n", ucs2.size(), firstPage,
                firstPage + pieces - 1);
    mdb_free_tabledef(table);
    mdb_close(mdb);
    return 0;
  }
  std::fprintf(stderr, "row 1 not found\n");
  return 1;
}
