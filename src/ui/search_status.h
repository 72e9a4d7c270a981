#pragma once
// The one line the status bar gives about a search that found no exact title (or author):
// what was listed instead. Empty after an exact match, and after a blank text.
#include <QString>

#include "catalogue/book_search.h"

class QLabel;

namespace tomeferry::ui {

QString searchStatusLine(catalogue::SearchColumn column, const QString& typed, const catalogue::SearchOutcome& outcome);

// Shows `line` on `panel`; a screen reader hears it, as the panel's name is its text.
void showSearchStatus(QLabel& panel, const QString& line);

}  // namespace tomeferry::ui
