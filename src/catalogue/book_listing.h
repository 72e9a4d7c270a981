#pragma once
// Fills a book list from a statement: one row per result row, numbered from 1.
#include <string>
#include <vector>

#include "catalogue/book_rows.h"
#include "catalogue/statements.h"

namespace tomeferry::catalogue {

struct BookRow {       // GBK texts; the row number is its 1-based position in the list
  std::string title;   // 书名
  std::string author;  // 作者
  std::string size;    // 大小
};

// A list that shows book rows (the book list or the search list).
class BookList {
 public:
  virtual ~BookList() = default;
  virtual void removeAllRows() = 0;
  // Appends the rows after the existing ones, in order.
  virtual void appendRows(std::vector<BookRow> rows) = 0;
  // Appends rows that an index holds; a list that can keep them as they are does so. By
  // default they are copied into one appendRows call.
  virtual void appendIndexedRows(BookRows rows);
};

// Empties `target` and lists into it, in one appendRows call (none when there are no rows),
// the rows `statement` finds in the catalogue at `cataloguePath`, in table order, exactly as
// a query run on the file as it is now finds them. The listing statements are answered from
// the file's index (currentIndex), which is read again whenever the file is not the one it
// was read from; other statements, and files only queries can answer for, are run as a query.
// A missing or damaged catalogue leaves the list empty, as the query does; nothing is reported.
void listBooks(const std::string& cataloguePath, const Statement& statement, BookList& target);

}  // namespace tomeferry::catalogue
