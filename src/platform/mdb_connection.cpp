// The catalogue driver on mdbtools' table scan. Its SQL layer is not used: its literals
// stop at 255 bytes and cannot hold a quote, and a user's search text must be matched
// whole and exactly, never parsed.
#include "platform/catalogue_driver.h"
#include "platform/mdb_row_walk.h"
#include "platform/mdb_session.h"
#include "platform/mdb_table_definition.h"
#include "platform/mdb_table_scan.h"

namespace tomeferry::platform {
namespace {

class MdbConnection final : public CatalogueConnection {
 public:
  explicit MdbConnection(std::shared_ptr<mdb::Session> session) : session_(std::move(session)) {}

  std::unique_ptr<Cursor> run(const Query& query) override {
    return std::make_unique<mdb::TableScan>(session_, session_->findTable(query.table), query);
  }

  bool hasTable(const std::string& table) override { return session_->findTable(table) != nullptr; }

  bool tableIsComplete(const std::string& table) override {
    MdbCatalogEntry* entry = session_->findTable(table);
    if (entry == nullptr) return false;
    mdb::TableDefinition definition(entry, session_->pageCount());
    MdbTableDef* def = definition.get();
    if (def == nullptr) return false;
    session_->beginScan();
    // The count the definition states is not evidence: Access leaves it wrong after a
    // crash or an interrupted edit. The file itself shows whether the table is whole.
    mdb::RowWalk walk(def, session_->pageCount());
    while (walk.next()) {
    }
    return !walk.damaged();
  }

 private:
  std::shared_ptr<mdb::Session> session_;
};

}  // namespace

std::unique_ptr<CatalogueConnection> openCatalogue(const std::string& path, PageReads reads) {
  std::shared_ptr<mdb::Session> session =
      mdb::Session::open(path, reads == PageReads::FromMemory ? mdb::kMaxImageSize : 0);
  if (!session) return nullptr;
  return std::make_unique<MdbConnection>(std::move(session));
}

}  // namespace tomeferry::platform
