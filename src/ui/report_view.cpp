#include "ui/report_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace tomeferry::ui {

ReportView::ReportView(ReportModel* model, const std::vector<Column>& columns, QWidget* parent)
    : QTableView(parent), model_(model) {
  model_->setParent(this);
  setModel(model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSortingEnabled(false);
  setShowGrid(false);
  setWordWrap(false);  // a long title is cut at its cell's end, on one line
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);  // Tab leaves the list for the next control
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  viewport()->setAttribute(Qt::WA_Hover, false);  // no hot tracking

  // Rows have no header of their own and all one height: rows are never measured one by
  // one, so long lists stay quick.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  fitRowHeight();

  // The header's buttons may be pressed, but they neither sort nor move.
  QHeaderView* columnHeader = horizontalHeader();
  columnHeader->setSectionsClickable(true);
  columnHeader->setSectionsMovable(false);
  columnHeader->setSortIndicatorShown(false);
  columnHeader->setHighlightSections(false);
  columnHeader->setStretchLastSection(false);
  columnHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columnHeader->resizeSection(static_cast<int>(i), columns[i].width);
  }
}

std::string ReportView::cellText(int row, int column) const { return model_->cellText(row, column); }

int ReportView::firstSelectedRow() const {
  int lowest = -1;
  for (const QModelIndex& index : selectionModel()->selectedRows()) {
    if (lowest < 0 || index.row() < lowest) lowest = index.row();
  }
  return lowest;
}

void ReportView::selectRow(int row) {
  if (row < 0 || row >= model_->rowCount()) {
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->setCurrentIndex(model_->index(row, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QPoint ReportView::rowPopupPosition(int row) const {
  const QRect place = visualRect(model_->index(row, 0));
  if (!place.isValid()) return viewport()->mapToGlobal(QPoint(0, 0));
  return viewport()->mapToGlobal(QPoint(place.left(), place.center().y()));
}

void ReportView::mousePressEvent(QMouseEvent* event) {
  pressedHere_ |= event->button();
  QTableView::mousePressEvent(event);
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
  // The view updates its selection for the press before this point, so a handler that
  // reads the selection sees the row just clicked, or none after a click below the rows.
  QTableView::mouseReleaseEvent(event);
  const Qt::MouseButton button = event->button();
  const bool wasPressedHere = pressedHere_.testFlag(button);
  pressedHere_ &= ~button;
  if (!wasPressedHere || !viewport()->rect().contains(event->position().toPoint())) return;
  if (button == Qt::LeftButton) emit leftClicked();
  if (button == Qt::RightButton) emit rightClicked(event->globalPosition().toPoint());
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                       (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
  // Taking the focus marks the first row as current without drawing the mark, so the first
  // arrow would skip a row the user never saw: with nothing selected, it selects that row.
  const bool arrow = (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && modifiers == Qt::NoModifier;
  if (arrow && firstSelectedRow() < 0 && model_->rowCount() > 0) {
    event->accept();
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    // The row is current already, and selecting it alone would only tell a screen reader that
    // the selection changed: it would not read the row. Making it current afresh does.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    selectRow(row);
    emit keyboardChose();
    return;
  }
  const bool choose =
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      modifiers == Qt::NoModifier;
  if (choose && currentIndex().isValid()) {
    event->accept();
    selectRow(currentIndex().row());
    emit keyboardChose();
    return;
  }
  if (!menuKey) {
    const int before = firstSelectedRow();
    QTableView::keyPressEvent(event);
    const int after = firstSelectedRow();
    if (after >= 0 && after != before) emit keyboardChose();
    return;
  }
  event->accept();
  const int row = firstSelectedRow();
  if (row >= 0) scrollTo(model_->index(row, 0));
  emit menuKeyPressed(rowPopupPosition(row));
}

QModelIndex ReportView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  // Home and End go to the first and the last row, as in any list of rows; a table would
  // only go to the first and last cell of the current row.
  if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
  return QTableView::moveCursor(action, modifiers);
}

void ReportView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitRowHeight();
}

void ReportView::initViewItemOption(QStyleOptionViewItem* option) const {
  QTableView::initViewItemOption(option);
  // The selected row is only marked while the list has the focus: without it, the row takes
  // the list's own colours as they are when it is drawn, whatever palette or theme came since.
  QPalette& colours = option->palette;
  colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Base));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText, colours.color(QPalette::Active, QPalette::Text));
}

void ReportView::fitRowHeight() {
  // The height a row of one line of text asks for in the current font and style.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.features |= QStyleOptionViewItem::HasDisplay;
  option.text = QStringLiteral("书Ag");
  const int height = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
  verticalHeader()->setDefaultSectionSize(height);
}

}  // namespace tomeferry::ui
