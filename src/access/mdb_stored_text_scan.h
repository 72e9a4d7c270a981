#pragma once
// Text columns read as stored (UTF-16, or Jet 4's compressed form expanded), without the
// conversion to GBK that mdbtools makes for every value it hands out.
#include <memory>
#include <string>
#include <vector>

#include "access/catalogue_driver.h"
#include "access/mdb_row_walk.h"
#include "access/mdb_session.h"
#include "access/mdb_table_definition.h"
#include "access/stored_text_conversion.h"

namespace tomeferry::access::mdb {

class StoredTextScan final : public StoredTextCursor {
 public:
  // Null unless the file is Jet 4 or later and every column is a Text column of the table
  // that is not calculated (its stored value starts with a header).
  static std::unique_ptr<StoredTextScan> open(std::shared_ptr<Session> session, MdbCatalogEntry* entry,
                                              const std::vector<std::string>& columns);

  bool next() override;
  std::u16string_view units(std::size_t i) const override { return values_[i]; }
  std::size_t statedRowCount() const override { return definition_.get()->num_rows; }

 private:
  StoredTextScan(std::shared_ptr<Session> session, MdbCatalogEntry* entry);
  void read(const MdbColumn& column, std::u16string& out) const;

  std::shared_ptr<Session> session_;  // first in, last out: the file outlives the table
  TableDefinition definition_;
  std::unique_ptr<RowWalk> walk_;
  std::vector<const MdbColumn*> columns_;
  std::vector<std::u16string> values_;
  unsigned scan_ = 0;
};

}  // namespace tomeferry::access::mdb
