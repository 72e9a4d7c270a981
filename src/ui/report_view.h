#pragma once
// A list in report view: a column header, whole rows, one selected row at most. A table view
// underneath, so that a screen reader meets it as a table with column headers and cells.
#include <QPoint>
#include <QTableView>
#include <string>
#include <vector>

#include "ui/report_model.h"

class QHeaderView;

namespace tomeferry::ui {

class ReportView final : public QTableView {
  Q_OBJECT
 public:
  struct Column {
    int width;
  };
  ReportView(ReportModel* model, const std::vector<Column>& columns, QWidget* parent);

  ReportModel* reportModel() const { return model_; }
  QHeaderView* header() const { return horizontalHeader(); }
  // The cell's whole text; "" for a row that does not exist.
  std::string cellText(int row, int column) const;
  // The lowest selected row, or -1.
  int firstSelectedRow() const;
  // Selects `row` alone and gives it the focus mark; -1 clears the selection. Emits no click.
  void selectRow(int row);
  // The screen point at the left end of `row`, halfway down it, where a pop-up for the row
  // asked for from the keyboard appears.
  QPoint rowPopupPosition(int row) const;

 signals:
  // A left click anywhere in the list's rows area, after the selection followed it.
  void leftClicked();
  // A right click anywhere in the rows area, after the selection followed its press.
  void rightClicked(const QPoint& globalPos);
  // The context-menu key or Shift+F10; `globalPos` lies at the selected row, which is
  // scrolled into view first (the list's top-left corner when no row is selected).
  void menuKeyPressed(const QPoint& globalPos);
  // The keyboard moved the selection to another row (arrows, Home, End, the page keys, a
  // typed letter), or Enter or Space chose the current row again.
  void keyboardChose();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void changeEvent(QEvent* event) override;
  void initViewItemOption(QStyleOptionViewItem* option) const override;

 private:
  void fitRowHeight();

  ReportModel* model_;
  Qt::MouseButtons pressedHere_{};
};

}  // namespace tomeferry::ui
