#include "access/mdb_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "access/mdb_table_scan.h"

namespace tomeferry::access::mdb {
namespace {

// MSysObjects, the system table that lists every object; its definition is on page 2.
constexpr unsigned long kSystemObjectsPage = 2;
constexpr int kTableObject = 1;  // the Type of a table's row in MSysObjects
constexpr std::uint32_t kPageNumberMask = 0x00FFFFFF;

}  // namespace

std::shared_ptr<Session> Session::open(const std::string& path, std::uint64_t maxImageSize, bool directPages) {
  neutraliseEnvironment();
  std::unique_ptr<FileImage> image = FileImage::load(path, maxImageSize);
  if (!image) return nullptr;
  MdbHandle* handle = image->data() != nullptr ? mdb_open_buffer(image->data(), image->size(), MDB_NOFLAGS)
                                               : mdb_open(path.c_str(), MDB_NOFLAGS);
  if (handle == nullptr) return nullptr;
  const bool inMemory = image->data() != nullptr;
  std::shared_ptr<Session> session(new Session(std::move(image), handle, directPages && !inMemory));
  if (!useGbkTexts(handle) || !readTables(session)) return nullptr;
  return session;
}

// mdbtools' own catalogue reading also decodes every object's property blob, and a
// damaged blob crashes or hangs it; the tables need only their names and pages. The
// system table is scanned like any other, with the same checks on its definition and the
// same reading of its values: a damaged file may have made any of the three columns a
// memo, whose chain mdbtools would follow without end.
bool Session::readTables(const std::shared_ptr<Session>& session) {
  MdbCatalogEntry system{};
  system.mdb = session->handle_;
  system.object_type = MDB_TABLE;
  system.table_pg = kSystemObjectsPage;
  std::snprintf(system.object_name, sizeof system.object_name, "%s", "MSysObjects");
  TableScan scan(session, &system, {"", {"Id", "Name", "Type"}, {}});
  if (!scan.definitionRead()) return false;
  for (; !scan.atEnd(); scan.next()) {
    if (std::atoi(scan.text(2).c_str()) != kTableObject || scan.text(1).empty()) continue;
    auto entry = std::make_unique<MdbCatalogEntry>();
    entry->mdb = session->handle_;
    entry->object_type = MDB_TABLE;
    entry->table_pg = static_cast<std::uint32_t>(std::atol(scan.text(0).c_str())) & kPageNumberMask;
    std::snprintf(entry->object_name, sizeof entry->object_name, "%s", scan.text(1).c_str());
    session->tables_.push_back(std::move(entry));
  }
  session->tableListIsWhole_ = !scan.damaged();
  return true;
}

Session::~Session() { mdb_close(handle_); }

std::uint32_t Session::pageCount() const {
  return static_cast<std::uint32_t>(image_->size() / static_cast<std::size_t>(handle_->fmt->pg_size));
}

MdbCatalogEntry* Session::findTable(const std::string& name) const {
  for (const std::unique_ptr<MdbCatalogEntry>& entry : tables_)
    if (std::strlen(entry->object_name) == name.size() &&
        std::memcmp(entry->object_name, name.data(), name.size()) == 0)
      return entry.get();
  return nullptr;
}

}  // namespace tomeferry::access::mdb
