/*
 * Turns the GBK texts a subclass returns from cellText into QStrings one cell at a time, and only
 * for the display role; every other role gets nothing. Header texts come from the two lists given
 * at construction, indexed by column.
 */
#include "ui/report_model.h"

#include "ui/gbk_text.h"

namespace tomeferry::ui {

ReportModel::ReportModel(QStringList headers, QObject* parent, QStringList spokenHeaders)
    : QAbstractTableModel(parent), headers_(std::move(headers)), spokenHeaders_(std::move(spokenHeaders)) {}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const std::string gbk = cellText(index.row(), index.column());
  if (gbk.empty()) return {};
  return fromGbk(gbk);
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size()) return {};
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  // A spoken list shorter than the headers leaves the later columns with no accessible text at
  // all.
  if (role == Qt::AccessibleTextRole && section < spokenHeaders_.size()) return spokenHeaders_[section];
  if (role != Qt::DisplayRole) return {};
  return headers_[section];
}

}  // namespace tomeferry::ui
