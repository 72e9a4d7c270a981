#pragma once
// A query run as a scan of one table in table order. Rows are compared before any
// column that the query reads is converted: a row that fails costs a text conversion per
// condition tested and no allocation. Values are compared after conversion to GBK, byte
// for byte, exactly as they would be read.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "access/catalogue_driver.h"
#include "access/mdb_row_walk.h"
#include "access/mdb_session.h"
#include "access/mdb_table_definition.h"

namespace tomeferry::access::mdb {

class TableScan final : public Cursor {
 public:
  // `entry` may be null (no such table): the scan is then at its end from the start.
  TableScan(std::shared_ptr<Session> session, MdbCatalogEntry* entry, const Query& query);
  TableScan(const TableScan&) = delete;
  TableScan& operator=(const TableScan&) = delete;

  bool atEnd() const override { return atEnd_; }
  const std::string& text(std::size_t i) const override;
  void next() override;

  // False when the table's definition could not be read or trusted: there are no rows.
  bool definitionRead() const { return table_ != nullptr; }
  // True once the scan met what it could not read whole: a definition that cannot be
  // trusted, a page or row of the table the walk passed over, a moved row not found, or a
  // value read (a memo) that is damaged and read as "". Values of rows that fail the
  // conditions are read only as far as the conditions need them.
  bool damaged() const { return damaged_ || (walk_ && walk_->damaged()); }

  // Makes the row at `slot` of `page` (RowWalk::readAt) the current row, read as the only row
  // of a fresh scan would be, conditions aside; false, at the end, when no row stands there.
  bool readAt(std::uint32_t page, unsigned slot);

 private:
  // Where a column's value comes from on the current row.
  struct Source {
    MdbColumn* column = nullptr;    // null: the table has no such column, value ""
    std::unique_ptr<char[]> bound;  // kinds other than text: mdbtools' own text form
    bool calculated = false;        // the value follows a header of its own
    std::string memo;               // a memo as stored, read on row memoRow
    std::uint64_t memoRow = 0;
    bool memoWhole = false;
  };
  struct Test {
    std::size_t source;
    std::string value;
  };

  void prepare(const Query& query);
  std::size_t sourceFor(const std::string& name);
  std::string_view value(Source& source);
  bool memoStored(const MdbColumn& column, std::string& out);
  bool takePiece(std::uint32_t page, std::uint32_t row);
  std::string_view calculatedNumber(int kind, const unsigned char* stored, std::size_t size);
  std::string_view damagedValue();
  std::string_view convert(const unsigned char* stored, std::size_t size);
  std::string_view euroAsGb18030(std::string_view text);
  bool rowMatches();
  void finish();

  std::shared_ptr<Session> session_;  // first in, last out: the file outlives the table
  unsigned scan_ = 0;
  std::vector<Source> sources_;
  std::vector<std::size_t> reads_;  // source of each column the query reads
  std::vector<Test> tests_;
  std::vector<std::string> values_;
  std::string scratch_;                     // a converted text
  std::string euro_;                        // an Access 97 text with its euro signs in GB18030's form
  std::vector<std::uint32_t> memoPages_;    // pages a memo's chain has passed
  std::vector<std::uint64_t> piecesTaken_;  // a bit for each page and row a memo of this scan has read
  std::uint64_t rows_ = 0;                  // rows walked, the current one included
  // After the bound buffers, so that mdbtools lets go of them before they are freed.
  TableDefinition definition_;
  MdbTableDef* table_;
  std::unique_ptr<RowWalk> walk_;
  bool atEnd_ = true;
  bool damaged_ = false;
};

}  // namespace tomeferry::access::mdb
