#include "ui/search_status.h"

#include <QLabel>

namespace tomeferry::ui {
namespace {

// Long texts are cut so that the line still fits the panel (about 28 characters).
QString quoted(const QString& typed) {
  constexpr int kShown = 8;
  const QString shown = typed.size() > kShown ? typed.left(kShown) + QStringLiteral("…") : typed;
  return QStringLiteral("“") + shown + QStringLiteral("”");
}

}  // namespace

QString searchStatusLine(catalogue::SearchColumn column, const QString& typed,
                         const catalogue::SearchOutcome& outcome) {
  if (outcome.exact) return {};
  const QString what = column == catalogue::SearchColumn::Title ? QStringLiteral("书名") : QStringLiteral("作者");
  const QString text = quoted(typed);
  const std::size_t inText = outcome.beginning + outcome.containing;
  const std::size_t byPinyin = outcome.initials + outcome.fullPinyin;
  if (inText == 0 && byPinyin == 0)
    return outcome.pinyinAsked ? QStringLiteral("没有%1为、含或拼音为%2的书").arg(what, text)
                               : QStringLiteral("没有%1为或含%2的书").arg(what, text);
  if (inText == 0) return QStringLiteral("按拼音%1找到 %2 本").arg(text).arg(byPinyin);
  if (byPinyin == 0) return QStringLiteral("没有%1为%2的书，列出%1含%2的 %3 本").arg(what, text).arg(inText);
  return QStringLiteral("没有%1为%2的书，列出含它的 %3 本、拼音相符的 %4 本").arg(what, text).arg(inText).arg(byPinyin);
}

void showSearchStatus(QLabel& panel, const QString& line) {
  // The label's accessible name stays unset, so that a screen reader reads its text and
  // setText announces each change (a name-changed event; Qt 6.4 has no announcement event).
  panel.setText(line);
  panel.setToolTip(line);  // for a line the panel cuts off
}

}  // namespace tomeferry::ui
