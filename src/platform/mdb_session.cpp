#include "platform/mdb_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mdb_row_walk.h"
#include "platform/mdb_table_definition.h"

namespace tomeferry::platform::mdb {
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
  if (!useGbkTexts(handle) || !session->readTables()) return nullptr;
  return session;
}

// mdbtools' own catalogue reading also decodes every object's property blob, and a
// damaged blob crashes or hangs it; the tables need only their names and pages. The
// system table is scanned like any other: its definition gets the same checks first.
bool Session::readTables() {
  MdbCatalogEntry system{};
  system.mdb = handle_;
  system.object_type = MDB_TABLE;
  system.table_pg = kSystemObjectsPage;
  std::snprintf(system.object_name, sizeof system.object_name, "%s", "MSysObjects");
  TableDefinition definition(&system, pageCount());
  MdbTableDef* table = definition.get();
  if (table == nullptr) return false;

  const char* names[] = {"Id", "Name", "Type"};
  std::unique_ptr<char[]> values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = std::make_unique<char[]>(handle_->bind_size + 1);
    values[i][0] = '\0';
    for (guint c = 0; c < table->columns->len; ++c)
      if (std::strcmp(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c))->name, names[i]) == 0)
        mdb_bind_column(table, static_cast<int>(c) + 1, values[i].get(), nullptr);
  }
  RowWalk walk(table, pageCount(), image(), pageFile());
  while (walk.next()) {
    if (std::atoi(values[2].get()) != kTableObject) continue;
    auto entry = std::make_unique<MdbCatalogEntry>();
    entry->mdb = handle_;
    entry->object_type = MDB_TABLE;
    entry->table_pg = static_cast<std::uint32_t>(std::atol(values[0].get())) & kPageNumberMask;
    std::snprintf(entry->object_name, sizeof entry->object_name, "%s", values[1].get());
    tables_.push_back(std::move(entry));
  }
  // Let go of the buffers before they are freed.
  for (guint c = 0; c < table->columns->len; ++c)
    static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c))->bind_ptr = nullptr;
  return true;
}

Session::~Session() { mdb_close(handle_); }

std::uint32_t Session::pageCount() const {
  return static_cast<std::uint32_t>(image_->size() / static_cast<std::size_t>(handle_->fmt->pg_size));
}

MdbCatalogEntry* Session::findTable(const std::string& name) const {
  for (const std::unique_ptr<MdbCatalogEntry>& entry : tables_)
    if (std::strlen(entry->object_name) == name.size() && std::memcmp(entry->object_name, name.data(), name.size()) == 0)
      return entry.get();
  return nullptr;
}

}  // namespace tomeferry::platform::mdb
