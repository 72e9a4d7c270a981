#pragma once
// Rows of the book list and the search list: number, 书名, 作者, 大小. A listing from the
// catalogue's index is kept as the index's row numbers, and a cell's text is taken from the
// index when a view asks for it: hundreds of thousands of rows cost four bytes each.
#include <vector>

#include "catalogue/book_listing.h"
#include "ui/report_model.h"

namespace tomeferry::ui {

class BookListModel final : public ReportModel, public catalogue::BookList {
  Q_OBJECT
 public:
  explicit BookListModel(QObject* parent = nullptr);

  // catalogue::BookList
  void removeAllRows() override;
  void appendRows(std::vector<catalogue::BookRow> rows) override;
  void appendIndexedRows(catalogue::BookRows rows) override;

  std::string cellText(int row, int column) const override;

  int rowCount(const QModelIndex& parent = {}) const override;

 private:
  catalogue::BookRows indexed_;           // the first rows
  std::vector<catalogue::BookRow> rows_;  // the rows after them
};

}  // namespace tomeferry::ui
