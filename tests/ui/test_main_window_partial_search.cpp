// Finding a book without its exact title or author: when no row equals the typed text, the
// search lists the rows that begin with it, then those that contain it, then those that match
// it in pinyin (initials, then full pinyin), folded (traditional/simplified, full/half width,
// Latin case), and the status bar says what was listed.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include "window_tests.h"

#include <algorithm>

#include "main_window_fixture.h"
#include "ui/main_window_layout.h"

using namespace tomeferry;
using tomeferry::test::gbk;

namespace {

const char* const kCatalogue = "catalogue-search";

std::vector<test::CatalogueRow> rowsWithIds(const std::vector<int>& ids) {
  const std::vector<test::CatalogueRow> all = test::catalogueRows(kCatalogue);
  std::vector<test::CatalogueRow> rows;
  for (int id : ids)
    rows.push_back(*std::find_if(all.begin(), all.end(), [id](const test::CatalogueRow& row) { return row.id == id; }));
  return rows;
}

void search(ui::MainWindow& window, const char* button, const QString& text) {
  window.searchText().setText(text);
  window.findChild<QPushButton*>(QString::fromUtf8(button))->click();
}

// What a screen reader reads as the panel's name.
QString spokenName(QLabel& panel) { return QAccessible::queryAccessibleInterface(&panel)->text(QAccessible::Name); }

}  // namespace

class MainWindowPartialSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void listsRankedRowsAndSaysWhat_data();
  void listsRankedRowsAndSaysWhat();
  void statusPanelSitsRightOfTheNoticeAndIsRead();
  void downloadOnAPartialResultOpensThatRowsAddress();
};

void MainWindowPartialSearchTest::listsRankedRowsAndSaysWhat_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::vector<int>>("ids");  // catalogue IDs in the expected order
  QTest::addColumn<QString>("status");
  using Ids = std::vector<int>;
  const QString t = QStringLiteral("按钮1"), a = QStringLiteral("按钮2");
  // Exact rows, when there are any, and nothing else.
  QTest::newRow("exact title wins") << t << "斗破苍穹" << Ids{1, 8} << "";
  QTest::newRow("exact traditional title") << t << "鬥破蒼穹" << Ids{4} << "";
  QTest::newRow("exact over containing") << t << "重生" << Ids{10} << "";
  QTest::newRow("exact author") << a << "天蚕土豆" << Ids{1, 2, 5, 6, 8} << "";
  // Beginning, then containing; table order within each.
  QTest::newRow("part of a title") << t << "斗破" << Ids{1, 2, 4, 8, 3}
                                   << "没有书名为“斗破”的书，列出书名含“斗破”的 5 本";
  QTest::newRow("beginning before containing")
      << t << "凡人" << Ids{31, 30} << "没有书名为“凡人”的书，列出书名含“凡人”的 2 本";
  QTest::newRow("longer beginning") << t << "重生之" << Ids{3, 9}
                                    << "没有书名为“重生之”的书，列出书名含“重生之”的 2 本";
  QTest::newRow("traditional typed") << t << "鬥破" << Ids{1, 2, 4, 8, 3}
                                     << "没有书名为“鬥破”的书，列出书名含“鬥破”的 5 本";
  QTest::newRow("simplified typed, traditional held")
      << t << "龙王传说" << Ids{37} << "没有书名为“龙王传说”的书，列出书名含“龙王传说”的 1 本";
  QTest::newRow("Latin case") << t << "java" << Ids{15, 16, 17} << "没有书名为“java”的书，列出书名含“java”的 3 本";
  QTest::newRow("full width typed") << t << "ＪＡＶＡ" << Ids{15, 16, 17}
                                    << "没有书名为“ＪＡＶＡ”的书，列出书名含“ＪＡＶＡ”的 3 本";
  QTest::newRow("blank inside") << t << "harry P" << Ids{33} << "没有书名为“harry P”的书，列出书名含“harry P”的 1 本";
  QTest::newRow("part of an author") << a << "天蚕" << Ids{1, 2, 4, 5, 6, 8}
                                     << "没有作者为“天蚕”的书，列出作者含“天蚕”的 6 本";
  QTest::newRow("end of an author") << a << "三叔" << Ids{24} << "没有作者为“三叔”的书，列出作者含“三叔”的 1 本";
  QTest::newRow("author in capitals") << a << "BRUCE" << Ids{16} << "没有作者为“BRUCE”的书，列出作者含“BRUCE”的 1 本";
  // Pinyin: initials, full pinyin; every reading of a character counts.
  QTest::newRow("title initials") << t << "dpcq" << Ids{1, 2, 4, 8} << "按拼音“dpcq”找到 4 本";
  QTest::newRow("title initials in capitals") << t << "DPCQ" << Ids{1, 2, 4, 8} << "按拼音“DPCQ”找到 4 本";
  QTest::newRow("initials of either reading, chong") << t << "cs" << Ids{3, 9, 10, 12} << "按拼音“cs”找到 4 本";
  QTest::newRow("initials of either reading, zhong") << t << "zs" << Ids{3, 9, 10, 12} << "按拼音“zs”找到 4 本";
  QTest::newRow("title full pinyin") << t << "doupo" << Ids{1, 2, 4, 8} << "按拼音“doupo”找到 4 本";
  QTest::newRow("full pinyin with blanks")
      << t << "dou po cang qiong" << Ids{1, 2, 4, 8} << "按拼音“dou po c…”找到 4 本";
  QTest::newRow("author initials") << a << "tctd" << Ids{1, 2, 4, 5, 6, 8} << "按拼音“tctd”找到 6 本";
  QTest::newRow("author full pinyin") << a << "tiancan" << Ids{1, 2, 4, 5, 6, 8} << "按拼音“tiancan”找到 6 本";
  QTest::newRow("author full pinyin, other") << a << "chendong" << Ids{12, 13, 14} << "按拼音“chendong”找到 3 本";
  QTest::newRow("text before pinyin") << t << "sd" << Ids{35, 36}
                                      << "没有书名为“sd”的书，列出含它的 1 本、拼音相符的 1 本";
  // Nothing found.
  QTest::newRow("nothing") << t << "不存在的书" << Ids{} << "没有书名为或含“不存在的书”的书";
  QTest::newRow("nothing, pinyin too") << t << "xyzq" << Ids{} << "没有书名为、含或拼音为“xyzq”的书";
  QTest::newRow("nothing for an author") << a << "斗破" << Ids{} << "没有作者为或含“斗破”的书";
  // Blank texts are searched for exactly, never in part.
  QTest::newRow("empty") << t << "" << Ids{34} << "";
  QTest::newRow("blanks") << t << "  " << Ids{} << "";
  QTest::newRow("ideographic space") << a << "　" << Ids{} << "";
  // Texts with a meaning elsewhere are plain characters here.
  QTest::newRow("percent") << t << "%" << Ids{28} << "没有书名为“%”的书，列出书名含“%”的 1 本";
  QTest::newRow("star") << t << "*" << Ids{} << "没有书名为或含“*”的书";
  QTest::newRow("underscore") << t << "_" << Ids{29} << "没有书名为“_”的书，列出书名含“_”的 1 本";
  QTest::newRow("brackets") << t << "[完结]" << Ids{30} << "没有书名为“[完结]”的书，列出书名含“[完结]”的 1 本";
  QTest::newRow("backslash, not a trail byte") << t << "\\" << Ids{39} << "没有书名为“\\”的书，列出书名含“\\”的 1 本";
  QTest::newRow("quote") << t << "'" << Ids{38} << "没有书名为“'”的书，列出书名含“'”的 1 本";
  QTest::newRow("quote widening a statement") << t << "' or ''='" << Ids{} << "没有书名为或含“' or ''=…”的书";
  QTest::newRow("punctuation only") << t << "！？。" << Ids{} << "没有书名为或含“！？。”的书";
  QTest::newRow("character GBK lacks") << t << "𠀀破" << Ids{} << "没有书名为或含“𠀀破”的书";
  QTest::newRow("400 bytes") << t << QString(200, QChar(0x6597)) << Ids{}
                             << "没有书名为或含“" + QString(8, QChar(0x6597)) + "…”的书";
}

void MainWindowPartialSearchTest::listsRankedRowsAndSaysWhat() {
  QFETCH(QString, button);
  QFETCH(QString, text);
  QFETCH(std::vector<int>, ids);
  QFETCH(QString, status);
  test::CreatedWindow created(kCatalogue);
  ui::MainWindow& window = *created.window;
  search(window, button.toUtf8().constData(), text);
  QCOMPARE(window.pages().currentIndex(), 1);
  QCOMPARE(test::differenceFromListing(window.searchList(), rowsWithIds(ids)), std::string());
  QCOMPARE(window.searchStatus().text(), status);
  QCOMPARE(spokenName(window.searchStatus()), status);
}

void MainWindowPartialSearchTest::statusPanelSitsRightOfTheNoticeAndIsRead() {
  test::CreatedWindow created(kCatalogue);
  ui::MainWindow& window = *created.window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  auto* bar = window.findChild<QStatusBar*>(QStringLiteral("状态条1"));
  const QList<QLabel*> panels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  QCOMPARE(panels.size(), 2);
  QCOMPARE(panels[0]->text(), ui::statusNotice());
  QCOMPARE(panels[1], &window.searchStatus());
  QCOMPARE(panels[0]->geometry().right() < panels[1]->geometry().left(), true);
  QCOMPARE(window.searchStatus().text(), QString());

  search(window, "按钮1", QStringLiteral("dpcq"));
  QCOMPARE(spokenName(window.searchStatus()), QStringLiteral("按拼音“dpcq”找到 4 本"));
  QCOMPARE(QAccessible::queryAccessibleInterface(&window.searchStatus())->text(QAccessible::Description),
           QStringLiteral("搜索说明"));
  search(window, "按钮1", QStringLiteral("斗破苍穹"));  // an exact match empties the panel
  QCOMPARE(window.searchStatus().text(), QString());
  // The notice is left as it is.
  QCOMPARE(panels[0]->text(), ui::statusNotice());
}

void MainWindowPartialSearchTest::downloadOnAPartialResultOpensThatRowsAddress() {
  test::CreatedWindow created(kCatalogue);
  ui::MainWindow& window = *created.window;
  window.setMenuPopup([](QMenu& menu, const QPoint&) { menu.findChild<QAction*>(QStringLiteral("下载"))->trigger(); });
  window.show();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  search(window, "按钮1", QStringLiteral("斗破"));  // rows 1, 2, 4, 8, 3
  ui::ReportView& results = window.searchList();
  const auto download = [&](int listed) {
    QTest::mouseClick(results.viewport(), Qt::LeftButton, {}, test::rowCentre(results, listed));
    QTest::mouseClick(results.viewport(), Qt::RightButton, {}, test::rowCentre(results, listed));
  };
  download(4);  // 重生之斗破, found by containing
  download(2);  // 鬥破蒼穹 / 天蠶土豆: the traditional row itself, not its simplified twin
  download(1);  // 斗破苍穹之无上之境
  // Row 8 repeats row 1's title and author: the lookup by title and author takes the first
  // such row, so its download opens row 1's address.
  download(3);
  QCOMPARE(created.opener.opened,
           (std::vector<std::string>{"http://dl.example.com/search/3.zip", "http://dl.example.com/search/4.zip",
                                     "http://dl.example.com/search/2.zip", "http://dl.example.com/search/1.zip"}));
}

TOMEFERRY_WINDOW_TEST(MainWindowPartialSearchTest)
#include "test_main_window_partial_search.moc"
