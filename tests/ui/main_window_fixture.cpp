/*
 * Helpers for the main-window tests. Fixture TSV files are read into catalogue rows whose text is
 * converted to GBK, the form the list shows, and a ReportView can be compared with such rows to
 * get the first mismatch as a readable message. ProgramDirectory makes a temporary program folder
 * with data/db1.mdb copied from a fixture, and CreatedWindow builds a MainWindow over it. The
 * remaining helpers type text through an input-method commit and find points to click in the list.
 */
#include "main_window_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <fstream>
#include <sstream>

#include "platform/text_encoding.h"

namespace tomeferry::test {

namespace {

// TOMEFERRY_TEST_DATA is a path given by the build; fixture names are joined to it with a slash.
std::string fixturePath(const std::string& name) { return std::string(TOMEFERRY_TEST_DATA) + "/" + name; }

// Always gives at least one cell; consecutive tabs or a trailing tab give empty cells, for example
// "a\t\tb" gives {"a", "", "b"}.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // When no tab is left, tab is npos and substr takes the rest of the line.
    cells.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return cells;
}

}  // namespace

std::string gbk(const char* utf8) { return platform::utf8ToGbk(utf8); }

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<CatalogueRow> catalogueRows(const std::string& name) {
  std::ifstream file(fixturePath(name + ".tsv"));
  std::vector<CatalogueRow> rows;
  std::string line;
  // The first line holds column names and is skipped.
  std::getline(file, line);  // column names
  while (std::getline(file, line)) {
    if (line.empty()) continue;
    std::vector<std::string> cells = splitTabs(line);
    // Pads short lines so the indexes read below exist; std::stoi throws if the first cell is not
    // a number.
    cells.resize(7);
    rows.push_back({std::stoi(cells[0]), platform::utf8ToGbk(cells[1]), platform::utf8ToGbk(cells[2]),
                    platform::utf8ToGbk(cells[3]), platform::utf8ToGbk(cells[4]), platform::utf8ToGbk(cells[5])});
  }
  return rows;
}

std::vector<CatalogueRow> catalogueRowsWhere(const std::function<bool(const CatalogueRow&)>& keep) {
  std::vector<CatalogueRow> kept;
  for (const CatalogueRow& row : catalogueRows("catalogue")) {
    if (keep(row)) kept.push_back(row);
  }
  return kept;
}

// Gives an empty string when the list matches, otherwise the first difference: a row count
// mismatch, or the first cell that differs among the four columns compared, where column 0 must be
// the 1-based row number.
std::string differenceFromListing(const ui::ReportView& list, const std::vector<CatalogueRow>& rows) {
  std::ostringstream out;
  const int count = list.reportModel()->rowCount();
  if (count != static_cast<int>(rows.size())) {
    out << "list has " << count << " rows, expected " << rows.size();
    return out.str();
  }
  for (int i = 0; i < count; ++i) {
    const CatalogueRow& row = rows[static_cast<std::size_t>(i)];
    const std::string expected[] = {std::to_string(i + 1), row.title, row.author, row.size};
    for (int column = 0; column < 4; ++column) {
      if (list.cellText(i, column) != expected[column]) {
        // Both texts are converted to UTF-8 so the message is readable.
        out << "row " << i << " column " << column << ": \"" << platform::gbkToUtf8(list.cellText(i, column))
            << "\", expected \"" << platform::gbkToUtf8(expected[column]) << "\"";
        return out.str();
      }
    }
  }
  return {};
}

ProgramDirectory::ProgramDirectory(const std::string& catalogue) {
  QDir(dir_.path()).mkpath(QStringLiteral("data"));
  if (!catalogue.empty()) installCatalogue(catalogue);
}

std::string ProgramDirectory::path() const { return dir_.path().toStdString(); }

// The old file is removed first because QFile::copy does not overwrite an existing file.
void ProgramDirectory::installCatalogue(const std::string& catalogue) {
  const QString target = dir_.filePath(QStringLiteral("data/db1.mdb"));
  QFile::remove(target);
  QFile::copy(QString::fromStdString(fixturePath(catalogue + ".mdb")), target);
  // The copy may keep the fixture's read-only permissions; the owner is given read and write.
  QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

CreatedWindow::CreatedWindow(const std::string& catalogue) : directory(catalogue) {
  window = std::make_unique<ui::MainWindow>(ui::MainWindowContext{directory.path(), opener, {}, {}});
  // Called after construction, as the window's own creation step.
  window->handleCreated();
}

void typeText(QWidget* widget, const QString& text) {
  // The text arrives as an input method's commit string, as typed Chinese would.
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(widget, &commit);
}

QPoint rowCentre(const ui::ReportView& list, int row) {
  return list.visualRect(list.reportModel()->index(row, 0)).center();
}

QPoint belowRows(const ui::ReportView& list) {
  const int rows = list.reportModel()->rowCount();
  // With no rows the point is at y 20; otherwise 20 pixels below the last row, so a last row
  // ending at y 57 gives (20, 77).
  const int bottom = rows == 0 ? 0 : list.visualRect(list.reportModel()->index(rows - 1, 0)).bottom();
  return QPoint(20, bottom + 20);
}

}  // namespace tomeferry::test
