// Feeds the catalogue store arbitrary files: each input is written to a file and read as the
// program and the publisher's tool read a catalogue (the table list, the definition, a full
// scan of 书库's five columns with memos whole, a search, the completeness check, the stored
// texts, the install check, and the index of the table read in one pass with a listing,
// searches and an address read back from a row's place). Whatever the bytes, the store must neither crash nor hang
// nor read outside its buffers. See README.md here for how to run it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "access/catalogue_driver.h"
#include "access/catalogue_rows.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_index.h"
#include "catalogue/catalogue_names.h"

namespace {

using namespace tomeferry;

const std::string& inputPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/catalogue-store-fuzz-" +
                    std::to_string(getpid()) + ".mdb";
    return p;
  }();
  return path;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

std::size_t sink = 0;  // keeps the values read from being optimised away

void readCatalogue(access::CatalogueConnection& connection) {
  const std::string& table = catalogue::names::table();
  const std::vector<std::string> columns = {catalogue::names::title(), catalogue::names::author(),
                                            catalogue::names::size(), catalogue::names::category(),
                                            catalogue::names::downloadAddress()};
  if (!connection.hasTable(table)) return;
  std::vector<std::string> textColumns;
  for (const access::ColumnDescription& column : connection.columns(table))
    if (column.kind == "Text") textColumns.push_back(column.name);

  for (auto cursor = connection.run({table, columns, {}}); !cursor->atEnd(); cursor->next())
    for (std::size_t i = 0; i < columns.size(); ++i) sink += cursor->text(i).size();
  for (auto cursor = connection.run({table,
                                     {catalogue::names::downloadAddress()},
                                     {{catalogue::names::category(), catalogue::names::categories()[0]}}});
       !cursor->atEnd(); cursor->next())
    sink += cursor->text(0).size();
  sink += connection.tableIsComplete(table, columns);
  if (auto stored = connection.scanStoredTexts(table, textColumns)) {
    sink += stored->statedRowCount() & 1;
    while (stored->next())
      for (std::size_t i = 0; i < textColumns.size(); ++i) sink += stored->units(i).size();
  }
}

// The index's one pass (its own reading of rows, pages read ahead on a thread), then what the
// window asks of it.
void readIndex() {
  std::shared_ptr<const catalogue::CatalogueIndex> index = catalogue::CatalogueIndex::read(inputPath());
  sink += index->answers();
  for (const std::string& category : catalogue::names::categories())
    if (const catalogue::RowNumbers* rows = index->categoryRows(category)) sink += rows->size();
  if (index->rowCount() == 0) return;
  const catalogue::RowNumber last = static_cast<catalogue::RowNumber>(index->rowCount() - 1);
  sink += index->titleRows(index->title(last)).size() + index->authorRows(index->author(0)).size();
  sink += index->firstRow(index->title(last), index->author(last)).has_value();
  if (auto address = access::readRowText(inputPath(), catalogue::names::table(), catalogue::names::downloadAddress(),
                                         index->place(last)))
    sink += address->size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(data, size)) return 0;
  for (access::PageReads reads : {access::PageReads::FromMemory, access::PageReads::DirectFromDisk})
    if (auto connection = access::openCatalogue(inputPath(), reads)) readCatalogue(*connection);
  sink += catalogue::isCatalogueFile(inputPath());
  readIndex();
  return 0;
}
