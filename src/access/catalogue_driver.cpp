// The catalogue driver on mdbtools' table scan. Its SQL layer is not used: its literals
// stop at 255 bytes and cannot hold a quote, and a user's search text must be matched
// whole and exactly, never parsed.
#include "access/catalogue_driver.h"

#include <algorithm>

#include "access/mdb_session.h"
#include "access/mdb_stored_text_scan.h"
#include "access/mdb_table_definition.h"
#include "access/mdb_table_scan.h"

namespace tomeferry::access {
namespace {

const char* kindName(int type) {
  switch (type) {
    case MDB_BOOL: return "Yes/No";
    case MDB_BYTE: return "Byte";
    case MDB_INT: return "Integer";
    case MDB_LONGINT: return "Long Integer";
    case MDB_MONEY: return "Currency";
    case MDB_FLOAT: return "Single";
    case MDB_DOUBLE: return "Double";
    case MDB_DATETIME: return "Date/Time";
    case MDB_BINARY: return "Binary";
    case MDB_TEXT: return "Text";
    case MDB_OLE: return "OLE Object";
    case MDB_MEMO: return "Memo";
    case MDB_REPID: return "Replication ID";
    case MDB_NUMERIC: return "Decimal";
    default: return "Unknown";
  }
}

class MdbConnection final : public CatalogueConnection {
 public:
  explicit MdbConnection(std::shared_ptr<mdb::Session> session) : session_(std::move(session)) {}

  std::unique_ptr<Cursor> run(const Query& query) override {
    return std::make_unique<mdb::TableScan>(session_, session_->findTable(query.table), query);
  }

  bool hasTable(const std::string& table) override { return session_->findTable(table) != nullptr; }

  bool tableIsComplete(const std::string& table, const std::vector<std::string>& columns) override {
    MdbCatalogEntry* entry = session_->findTable(table);
    if (entry == nullptr || !session_->tableListIsWhole()) return false;
    // The count the definition states is not evidence: Access leaves it wrong after a
    // crash or an interrupted edit. The file itself shows whether the table is whole.
    mdb::TableScan scan(session_, entry, {table, columns, {}});
    if (!scan.definitionRead()) return false;
    while (!scan.atEnd()) scan.next();
    return !scan.damaged();
  }

  std::vector<ColumnDescription> columns(const std::string& table) override {
    std::vector<ColumnDescription> result;
    mdb::TableDefinition definition(session_->findTable(table), session_->pageCount());
    MdbTableDef* def = definition.get();
    if (def == nullptr) return result;
    // Jet 4 declares a text's length in bytes of UCS-2, Jet 3 in bytes of the code page.
    const bool jet3 = session_->handle()->f->jet_version == MDB_VER_JET3;
    for (guint i = 0; i < def->columns->len; ++i) {
      const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(def->columns, i));
      ColumnDescription description;
      description.name = column->name;
      description.kind = kindName(column->col_type);
      description.isText = column->col_type == MDB_TEXT || column->col_type == MDB_MEMO;
      description.isCalculated = definition.isCalculated(*column);
      // A calculated column's size counts the header its values are stored behind.
      auto size = static_cast<std::size_t>(std::max(column->col_size, 0));
      if (description.isCalculated) size = size > mdb::kCalculatedOverhead ? size - mdb::kCalculatedOverhead : 0;
      if (column->col_type == MDB_TEXT && size > 0) description.maxCharacters = size / (jet3 ? 1 : 2);
      result.push_back(std::move(description));
    }
    return result;
  }

  std::unique_ptr<StoredTextCursor> scanStoredTexts(const std::string& table,
                                                    const std::vector<std::string>& columns) override {
    return mdb::StoredTextScan::open(session_, session_->findTable(table), columns);
  }

 private:
  std::shared_ptr<mdb::Session> session_;
};

}  // namespace

void prepareCatalogueReading() { mdb::neutraliseEnvironment(); }

std::unique_ptr<CatalogueConnection> openCatalogue(const std::string& path, PageReads reads) {
  std::shared_ptr<mdb::Session> session = mdb::Session::open(
      path, reads == PageReads::FromMemory ? mdb::kMaxImageSize : 0, reads == PageReads::DirectFromDisk);
  if (!session) return nullptr;
  return std::make_unique<MdbConnection>(std::move(session));
}

}  // namespace tomeferry::access
