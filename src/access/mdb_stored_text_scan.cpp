/*
 * Reads chosen Text columns of a table, row by row, as the UTF-16 units stored on the page, for
 * Jet 4 and later files. open checks the table definition and each named column, then claims the
 * session's current scan and starts a RowWalk over the table. next advances that walk and copies
 * each column's value from the handle's page buffer into values_. Rows stop coming once another
 * scan of the same session begins.
 */
#include "access/mdb_stored_text_scan.h"

#include <bit>
#include <cstring>

namespace tomeferry::access::mdb {

std::unique_ptr<StoredTextScan> StoredTextScan::open(std::shared_ptr<Session> session, MdbCatalogEntry* entry,
                                                     const std::vector<std::string>& columns) {
  if (session->handle()->f->jet_version == MDB_VER_JET3) return nullptr;
  std::unique_ptr<StoredTextScan> scan(new StoredTextScan(std::move(session), entry));
  MdbTableDef* table = scan->definition_.get();
  if (table == nullptr) return nullptr;
  for (const std::string& name : columns) {
    const MdbColumn* found = nullptr;
    for (guint i = 0; i < table->columns->len; ++i) {
      const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, i));
      // With no break, a name held by two columns resolves to the last one found.
      if (std::strlen(column->name) == name.size() && std::memcmp(column->name, name.data(), name.size()) == 0)
        found = column;
    }
    if (found == nullptr || found->col_type != MDB_TEXT || scan->definition_.isCalculated(*found)) return nullptr;
    scan->columns_.push_back(found);
  }
  scan->values_.resize(columns.size());
  // Claimed only after every column passed its checks, so a failed open leaves the session's
  // current scan as it was.
  scan->scan_ = scan->session_->beginScan();
  scan->walk_ = std::make_unique<RowWalk>(table, scan->session_->pageCount(), scan->session_->image(),
                                          scan->session_->pageFile());
  return scan;
}

StoredTextScan::StoredTextScan(std::shared_ptr<Session> session, MdbCatalogEntry* entry)
    : session_(std::move(session)), definition_(entry, session_->pageCount()) {}

void StoredTextScan::read(const MdbColumn& column, std::u16string& out) const {
  out.clear();
  const MdbHandle* mdb = session_->handle();
  const int start = column.cur_value_start;
  const int length = column.cur_value_len;
  // A damaged row can point outside its page; such a value reads as empty, as it does for the reader.
  if (length <= 0 || start < 0 || start + length > mdb->fmt->pg_size) return;
  const unsigned char* bytes = mdb->pg_buf + start;
  const auto size = static_cast<std::size_t>(length);
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return expandCompressedText(bytes + 2, size - 2, out);
  // An odd length drops its last byte: 7 bytes give 3 units.
  out.resize(size / 2);
  // The file's units are little-endian, as are this machine's: a plain copy.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), bytes, out.size() * sizeof(char16_t));
  } else {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
}

bool StoredTextScan::next() {
  // The session check comes first, so a scan overtaken by a newer one never moves the shared page
  // buffer again.
  if (!session_->isCurrentScan(scan_) || !walk_->next()) return false;
  for (std::size_t i = 0; i < columns_.size(); ++i) read(*columns_[i], values_[i]);
  return true;
}

}  // namespace tomeferry::access::mdb
