#pragma once
// A catalogue table read once, in table order, for an index of its rows; and one row's value
// read again later from where that row stands, without reading the rest of the table.
// Pages are read from the file as they are needed: the file is never copied into memory.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tomeferry::access {

// Where a row stands in table order: a page of the file and a slot on it. A moved row stands
// where Access delivers it, not where its data lies.
struct RowPlace {
  std::uint32_t page = 0;
  std::uint32_t slot = 0;
};

// The rows of one table with the texts of some of its columns.
class TextRowScan {
 public:
  virtual ~TextRowScan() = default;
  // Makes the next row current; false at the end.
  virtual bool next() = 0;
  // The i-th column's text on the current row, exactly as a query reads it (a column the
  // table lacks reads ""); valid until the next call of next().
  virtual std::string_view text(std::size_t i) const = 0;
  virtual RowPlace place() const = 0;
  // True once the scan passed over what it could not read whole (as a query's scan would).
  virtual bool damaged() const = 0;
  // What the table's definition states: a hint for sizing, never a count.
  virtual std::size_t statedRowCount() const = 0;
};

struct TextRows {
  bool opened = false;  // false: missing, not a regular file or not an Access file
  // Null when the file opened but its texts are not all plain Text columns of an Access 2000
  // or later file, or its table's definition cannot be trusted: such rows are read by queries.
  // A file without the table gives a scan without rows.
  std::unique_ptr<TextRowScan> scan;
};

TextRows scanTextRows(const std::string& path, const std::string& table, const std::vector<std::string>& columns);

// The text of `column` on the row standing at `place`, read as a query that reads the column
// reads it (a memo whole, another kind in its text form); nullopt when the file cannot be
// opened or no row of the table stands there.
std::optional<std::string> readRowText(const std::string& path, const std::string& table, const std::string& column,
                                       RowPlace place);

}  // namespace tomeferry::access
