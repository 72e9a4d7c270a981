/*
 * Serves the book and search listings as two runs of rows: indexed_, which holds rows from the
 * catalogue index, then rows_, which holds rows held in full. rowCount is the sum of the two.
 * cellText picks the run by row number. Appends go through the Qt begin/end insert calls so that
 * views see the new rows.
 */
#include "ui/book_list_model.h"

#include <iterator>

namespace tomeferry::ui {

BookListModel::BookListModel(QObject* parent)
    : ReportModel({QStringLiteral("ID"), QStringLiteral("书名"), QStringLiteral("作者"), QStringLiteral("压缩包大小")},
                  parent) {}

void BookListModel::removeAllRows() {
  beginResetModel();
  indexed_ = {};
  rows_.clear();
  rows_.shrink_to_fit();  // a long category listed once should not keep its memory forever
  endResetModel();
}

void BookListModel::appendRows(std::vector<catalogue::BookRow> rows) {
  if (rows.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  if (rows_.empty()) {
    // An empty list simply takes over the incoming vector instead of moving each element across.
    rows_ = std::move(rows);
  } else {
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  endInsertRows();
}

void BookListModel::appendIndexedRows(catalogue::BookRows rows) {
  if (rows.empty()) return;
  // Rows of an index stand first; after other rows they are copied in behind them.
  if (rowCount() != 0) return catalogue::BookList::appendIndexedRows(std::move(rows));
  // A row count of zero means indexed_ is empty too, so replacing it loses nothing.
  beginInsertRows({}, 0, static_cast<int>(rows.size()) - 1);
  indexed_ = std::move(rows);
  endInsertRows();
}

std::string BookListModel::cellText(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  // Column 0 shows the row's position, not a stored ID: row 0 shows "1".
  if (column == 0) return std::to_string(row + 1);  // the row's place in this listing, from 1
  const auto i = static_cast<std::size_t>(row);
  if (i < indexed_.size()) {
    switch (column) {
      case 1: return std::string(indexed_.title(i));
      case 2: return std::string(indexed_.author(i));
      case 3: return std::string(indexed_.bookSize(i));
      default: return {};
    }
  }
  // Rows after the index rows are offset by its size. For example, with 3 index rows, row 4 reads
  // rows_[1].
  const catalogue::BookRow& book = rows_[i - indexed_.size()];
  switch (column) {
    case 1: return book.title;
    case 2: return book.author;
    case 3: return book.size;
    default: return {};
  }
}

int BookListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(indexed_.size() + rows_.size());
}

}  // namespace tomeferry::ui
