#pragma once
// Read-only access to an Access (.mdb) catalogue file.
//
// A query names one table, the columns to read and a list of equality conditions.
// Values are compared byte for byte in GBK and are never parsed as SQL, so any
// text, quotes and all, is matched exactly and at any length.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tomeferry::access {

struct Condition {
  std::string column;  // GBK column name, matched exactly
  std::string value;   // GBK text the column must equal; a missing column or NULL reads as ""
};

struct Query {
  std::string table;                 // GBK table name
  std::vector<std::string> columns;  // GBK names of the columns to read
  std::vector<Condition> where;      // all must hold
};

// A column of a table as the file defines it.
struct ColumnDescription {
  std::string name;               // GBK
  std::string kind;               // the Access name of its type: "Text", "Memo", "Long Integer", ...
  bool isText = false;            // Text or Memo: read as the text it holds
  std::size_t maxCharacters = 0;  // Text: the declared length; 0 for the other kinds
  bool isCalculated = false;      // worked out from other columns (Access 2010 and later)
};

// Rows of one query, in table order (the order Access itself delivers them).
class Cursor {
 public:
  virtual ~Cursor() = default;
  // True when there is no current row.
  virtual bool atEnd() const = 0;
  // Text of the i-th column of the query on the current row: NULL, a column the
  // table does not have, or no current row give ""; a memo reads whole; other kinds give
  // their text form, numbers as in the C locale ("7.5") whatever the program's locale.
  virtual const std::string& text(std::size_t i) const = 0;
  // Moves to the next matching row; failures end the rows.
  virtual void next() = 0;
};

// Text columns as the file stores them: UTF-16 code units, never converted. Reading a
// whole catalogue this way costs a fraction of reading it as GBK texts.
class StoredTextCursor {
 public:
  virtual ~StoredTextCursor() = default;
  // Makes the next row current; false at the end.
  virtual bool next() = 0;
  // The i-th column's value on the current row; NULL and the empty text give no units.
  virtual std::u16string_view units(std::size_t i) const = 0;
  // The row count the table's definition states. Access leaves it wrong after a crash or an
  // interrupted edit: good for sizing buffers, never for counting.
  virtual std::size_t statedRowCount() const = 0;
};

// One open catalogue file. The file stays open until the connection and every cursor it
// gave out are destroyed.
class CatalogueConnection {
 public:
  virtual ~CatalogueConnection() = default;
  // Never null: a query the file cannot answer (no such table, a damaged definition) gives a
  // cursor at its end. A damaged row is passed over and a damaged value reads as "", so a
  // damaged table gives the rows that can be read. One query at a time: running another ends the earlier cursors.
  virtual std::unique_ptr<Cursor> run(const Query& query) = 0;
  // True when the file holds a table of that name.
  virtual bool hasTable(const std::string& table) = 0;
  // True when the file holds a table of that name whose definition can be read and whose
  // rows can all be read: the file's list of tables reads whole, every page of the table's
  // page map lies within the file and is one of its data pages, every row decodes, every
  // moved row is found where its pointer says and nowhere else, and every value of
  // `columns` reads whole with the very code and limits a query reads it with (a memo's
  // chain included). A file cut short fails; a row count in the definition that disagrees
  // does not. Reads the whole table and ends earlier cursors.
  virtual bool tableIsComplete(const std::string& table, const std::vector<std::string>& columns = {}) = 0;
  // The columns of `table` in definition order; empty when there is no such table or its
  // definition cannot be read.
  virtual std::vector<ColumnDescription> columns(const std::string& table) = 0;
  // The named columns of `table`, row by row in table order, as stored. Null unless the file
  // is an Access 2000 or later file (Jet 4) and every column exists and is a Text column
  // (not a calculated one).
  virtual std::unique_ptr<StoredTextCursor> scanStoredTexts(const std::string& table,
                                                            const std::vector<std::string>& columns) = 0;
};

// How the file's pages reach the reader.
enum class PageReads {
  FromMemory,  // the whole file is read into memory first: fastest for browsing
  FromDisk,    // page by page: memory stays flat however large the file (checking a download)
  // Page by page, each page one read of its own straight from the file instead of mdbtools'
  // seek-and-read through a stream: the quickest single pass over a table, memory flat too.
  DirectFromDisk,
};

// Sets the process up for reading catalogues, whatever its environment says. Call it at the
// very start of main, before any thread exists; openCatalogue does it too, if nobody did.
void prepareCatalogueReading();

// Opens `path` read-only; null when it is missing, not a regular file or not an Access file.
// Never crashes on a damaged file. Safe to call from any thread; texts are GBK.
std::unique_ptr<CatalogueConnection> openCatalogue(const std::string& path, PageReads reads = PageReads::FromMemory);

}  // namespace tomeferry::access
