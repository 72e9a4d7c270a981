#include "access/catalogue_rows.h"

#include <algorithm>
#include <cstring>

#include "access/mdb_row_walk.h"
#include "access/mdb_session.h"
#include "access/mdb_table_definition.h"
#include "access/mdb_table_scan.h"
#include "access/stored_text_conversion.h"

namespace tomeferry::access {
namespace {

class MdbTextRowScan final : public TextRowScan {
 public:
  MdbTextRowScan(std::shared_ptr<mdb::Session> session, MdbCatalogEntry* entry)
      : session_(std::move(session)), definition_(entry, session_->pageCount()) {}

  // False when the definition cannot be trusted or a column is not plain Text.
  bool prepare(const std::vector<std::string>& columns) {
    MdbTableDef* table = definition_.get();
    if (table == nullptr) return false;
    for (const std::string& name : columns) {
      const MdbColumn* found = nullptr;
      guint index = 0;
      for (; index < table->columns->len; ++index) {
        const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, index));
        if (std::strlen(column->name) == name.size() && std::memcmp(column->name, name.data(), name.size()) == 0) {
          found = column;
          break;
        }
      }
      if (found != nullptr && (found->col_type != MDB_TEXT || definition_.isCalculated(*found))) return false;
      columns_.push_back(found != nullptr ? static_cast<int>(index) : kMissing);
    }
    values_.resize(columns.size());
    bounds_.resize(columns.size());
    scan_ = session_->beginScan();
    walk_ = std::make_unique<mdb::RowWalk>(table, session_->pageCount(), session_->image(), session_->pageFile(), true);
    return true;
  }

  bool next() override {
    if (!walk_ || !session_->isCurrentScan(scan_) || !walk_->next()) return false;
    // Every text of the row goes into one buffer, converted straight into it.
    const MdbHandle* mdb = session_->handle();
    std::size_t room = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == kMissing) continue;
      bounds_[i] = walk_->value(static_cast<std::size_t>(columns_[i]));
      if (bounds_[i].second > 0) room += 4 * static_cast<std::size_t>(bounds_[i].second) + 2;
    }
    if (room > capacity_) {
      capacity_ = std::max(room, 2 * capacity_);
      buffer_ = std::make_unique<char[]>(capacity_);
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const std::size_t length = columns_[i] == kMissing ? 0 : read(mdb, bounds_[i], buffer_.get() + used);
      values_[i] = {buffer_.get() + used, length};
      used += length;
    }
    return true;
  }

  std::string_view text(std::size_t i) const override { return values_[i]; }
  RowPlace place() const override { return {walk_->placePage(), walk_->placeSlot()}; }
  bool damaged() const override { return damaged_ || (walk_ && walk_->damaged()); }
  std::size_t statedRowCount() const override {
    return definition_.get() != nullptr ? static_cast<std::size_t>(definition_.get()->num_rows) : 0;
  }

 private:
  // The column's text on the current row into `out`, which has room for four bytes a stored
  // byte and two more; returns its length.
  std::size_t read(const MdbHandle* mdb, std::pair<int, int> value, char* out) {
    const auto [start, length] = value;
    if (length == 0) return 0;
    if (length < 0 || start < 0 || start > mdb->fmt->pg_size - length) {
      damaged_ = true;  // as a query reads it: "" and the scan is damaged
      return 0;
    }
    const unsigned char* stored = mdb->pg_buf + start;
    const auto size = static_cast<std::size_t>(length);
    const std::size_t written = storedTextInto(stored, size, out);
    if (written != kNotTaken) return written;
    // The reader's own conversion, with the room it keeps (see TableScan::convert).
    const std::size_t room = 2 * size + 2;
    int converted =
        mdb_unicode2ascii(const_cast<MdbHandle*>(mdb), reinterpret_cast<const char*>(stored), size, out, room - 1);
    return converted <= 0 ? 0 : std::min(static_cast<std::size_t>(converted), room - 1);
  }

  std::shared_ptr<mdb::Session> session_;  // first in, last out
  mdb::TableDefinition definition_;
  std::unique_ptr<mdb::RowWalk> walk_;
  static constexpr int kMissing = -1;        // a column the table lacks
  std::vector<int> columns_;                 // each column's place in the table's definition
  std::vector<std::pair<int, int>> bounds_;  // where each value lies on the current row
  std::vector<std::string_view> values_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  unsigned scan_ = 0;
  bool damaged_ = false;
};

}  // namespace

TextRows scanTextRows(const std::string& path, const std::string& table, const std::vector<std::string>& columns) {
  TextRows rows;
  std::shared_ptr<mdb::Session> session = mdb::Session::open(path, 0, true);
  if (!session) return rows;
  rows.opened = true;
  if (session->handle()->f->jet_version == MDB_VER_JET3) return rows;
  MdbCatalogEntry* entry = session->findTable(table);
  auto scan = std::make_unique<MdbTextRowScan>(session, entry);
  // No such table: no rows, as a query finds none. A definition that cannot be read is left
  // to the queries, which say so in their own way.
  if (entry == nullptr || scan->prepare(columns)) rows.scan = std::move(scan);
  return rows;
}

std::optional<std::string> readRowText(const std::string& path, const std::string& table, const std::string& column,
                                       RowPlace place) {
  std::shared_ptr<mdb::Session> session = mdb::Session::open(path, 0, true);
  if (!session) return std::nullopt;
  mdb::TableScan scan(session, session->findTable(table), {table, {column}, {}});
  if (!scan.definitionRead() || !scan.readAt(place.page, place.slot)) return std::nullopt;
  return scan.text(0);
}

}  // namespace tomeferry::access
