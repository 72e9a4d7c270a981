// Search by title and by author: exact matches of the edit box's whole text, shown on
// the page "搜索列表" (when none does, what test_main_window_partial_search shows).
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include "window_tests.h"

#include <algorithm>

#include "main_window_fixture.h"
#include "platform/text_encoding.h"

using namespace tomeferry;
using tomeferry::test::gbk;

// Each slot builds its own window through test::CreatedWindow, so no search result or selection
// carries over from one slot to the next. Some slots drive the window with real focus, keys and
// mouse clicks; others set the edit box's text and call click() directly.
class MainWindowSearchTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a button's object name with the text typed and the catalogue IDs expected. 按钮1
  // searches titles and 按钮2 searches authors. An empty vector means the search list must end up
  // empty.
  void buttonsListExactMatches_data();
  void buttonsListExactMatches();
  void secondSearchReplacesTheFirst();
  void searchLeavesTheBookPageAlone();
  void titleOf255CharactersIsFoundAndDownloaded();
};

void MainWindowSearchTest::buttonsListExactMatches_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::vector<int>>("ids");  // catalogue IDs in the expected order
  // clang-format off
  QTest::newRow("title") << "按钮1" << "斗破苍穹" << std::vector<int>{1};
  // Three catalogue rows share this exact title, so all three are listed, not only the first one
  // found.
  QTest::newRow("title held by three rows") << "按钮1" << "星辰变" << std::vector<int>{2, 3, 4};
  // An author search spans titles: rows 2 and 3 share a title with row 4, but only rows by this
  // author are listed.
  QTest::newRow("author") << "按钮2" << "我吃西红柿" << std::vector<int>{2, 3, 6};
  // The middle dot is not ASCII; catalogue rows hold GBK bytes, so it has to survive the
  // conversion for the names to compare equal.
  QTest::newRow("author with a middle dot") << "按钮2" << "乔治·马丁" << std::vector<int>{8};
  // 龍 is a traditional character that GBK has and GB2312 lacks, so the conversion must cover all
  // of GBK.
  QTest::newRow("title outside GB2312") << "按钮1" << "龍族" << std::vector<int>{5};
  // One character here encodes with 0x5C as its second GBK byte, the value of the ASCII backslash.
  // Treating the bytes one at a time instead of by character would not find row 12.
  QTest::newRow("title with a 0x5C trail byte") << "按钮1" << "乗风破浪" << std::vector<int>{12};
  QTest::newRow("title with a quote") << "按钮1" << "Bob's Game" << std::vector<int>{16};
  // Pasted between quotes unchanged, this text would close the literal and add a condition that
  // holds for every row. The search must treat it as plain text and find nothing.
  QTest::newRow("quote that would widen a statement") << "按钮1" << "' or 类型<>'" << std::vector<int>{};
  // No title equals these: the rows found in part or by pinyin follow (ABC by the initials "ab").
  QTest::newRow("a'b") << "按钮1" << "a'b" << std::vector<int>{17};
  // The blank is kept in the search text, and row 7's title ends with one, so the two match
  // exactly.
  QTest::newRow("trailing blank is kept") << "按钮1" << "诡秘之主 " << std::vector<int>{7};
  // Without the blank, no title is equal, so row 7 is reached only through the partial-match
  // fallback.
  QTest::newRow("without the title's blank") << "按钮1" << "诡秘之主" << std::vector<int>{7};
  // No title equals "星辰", so the fallback lists the three rows whose title contains it.
  QTest::newRow("part of a title") << "按钮1" << "星辰" << std::vector<int>{2, 3, 4};
  // "abc" is not equal to "ABC" as an exact match. Only the fallback ignores letter case, so it
  // finds row 17.
  QTest::newRow("letter case counts only when no title is equal") << "按钮1" << "abc" << std::vector<int>{17};
  // An empty search is not skipped: row 25 has an empty title and is found.
  QTest::newRow("empty title") << "按钮1" << "" << std::vector<int>{25};
  // No author equals this title, and the fallback finds none either.
  QTest::newRow("title given to the author search") << "按钮2" << "斗破苍穹" << std::vector<int>{};
  // clang-format on
}

void MainWindowSearchTest::buttonsListExactMatches() {
  QFETCH(QString, button);
  QFETCH(QString, text);
  QFETCH(std::vector<int>, ids);
  test::CreatedWindow created;
  ui::MainWindow& window = *created.window;
  window.show();
  // Typed keys go to the focus widget, which only receives them once the window is active.
  QVERIFY(QTest::qWaitForWindowActive(&window));

  window.searchText().setFocus();
  test::typeText(&window.searchText(), text);
  QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);

  // Page 1 is the 搜索列表 tab. The book and category lists live on page 0 and so must be hidden.
  QCOMPARE(window.pages().currentIndex(), 1);
  QVERIFY(window.searchList().isVisible());
  QVERIFY(!window.bookList().isVisible());
  QVERIFY(!window.categoryList().isVisible());
  // The search leaves the box's text as typed, trailing blank and empty text included.
  QCOMPARE(window.searchText().text(), text);
  // When ids is empty, nothing is selected, so the listing must be empty as well.
  const auto expected = test::catalogueRowsWhere(
      [&](const test::CatalogueRow& row) { return std::find(ids.begin(), ids.end(), row.id) != ids.end(); });
  // An empty string means the listing matches. Otherwise QCOMPARE prints the description of the
  // difference.
  QCOMPARE(test::differenceFromListing(window.searchList(), expected), std::string());
}

// No show() is needed: click() emits the button's signal even while the window is hidden.
void MainWindowSearchTest::secondSearchReplacesTheFirst() {
  test::CreatedWindow created;
  ui::MainWindow& window = *created.window;
  window.searchText().setText(QStringLiteral("金庸"));
  window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
  // 金庸 matches two rows, so a second search that appended would leave more than the 刘慈欣 rows.
  QCOMPARE(window.searchList().reportModel()->rowCount(), 2);
  window.searchText().setText(QStringLiteral("刘慈欣"));
  window.findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
  const auto expected = test::catalogueRowsWhere([](const auto& row) { return row.author == gbk("刘慈欣"); });
  QCOMPARE(test::differenceFromListing(window.searchList(), expected), std::string());
  // Switching pages keeps the rows.
  window.pages().setCurrentIndex(0);
  window.pages().setCurrentIndex(1);
  QCOMPARE(test::differenceFromListing(window.searchList(), expected), std::string());
}

// The book list expected is the 玄幻 listing filled at creation. The test holds that neither
// selectRow(2) nor the search replaces it.
void MainWindowSearchTest::searchLeavesTheBookPageAlone() {
  test::CreatedWindow created;
  ui::MainWindow& window = *created.window;
  window.categoryList().selectRow(2);
  window.searchText().setText(QStringLiteral("三体"));
  window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QCOMPARE(window.searchList().reportModel()->rowCount(), 1);
  window.pages().setCurrentIndex(0);
  QCOMPARE(window.categoryList().firstSelectedRow(), 2);
  QCOMPARE(test::differenceFromListing(window.bookList(), test::catalogueRowsWhere([](const auto& row) {
                                         return row.category == gbk("玄幻");
                                       })),
           std::string());
}

// 255 characters are 510 GBK bytes: more than an SQL text literal of the reader library holds.
void MainWindowSearchTest::titleOf255CharactersIsFoundAndDownloaded() {
  // This catalogue holds a title made of 255 two-byte characters.
  const auto rows = test::catalogueRows("catalogue-long-title");
  const auto longest = std::max_element(rows.begin(), rows.end(),
                                        [](const auto& a, const auto& b) { return a.title.size() < b.title.size(); });
  // 255 characters × 2 GBK bytes = 510 bytes.
  QCOMPARE(longest->title.size(), std::size_t(510));
  test::CreatedWindow created("catalogue-long-title");
  ui::MainWindow& window = *created.window;
  // Titles are stored as GBK bytes, so they are converted to UTF-8 before becoming a QString.
  window.searchText().setText(QString::fromStdString(platform::gbkToUtf8(longest->title)));
  window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QCOMPARE(test::differenceFromListing(window.searchList(), {*longest}), std::string());

  // The download acts on the selected row, so row 0, the single match, is selected first.
  window.searchList().selectRow(0);
  window.downloadSelectedBook();
  // The recording opener must have received exactly one address: that of the long-titled row.
  QCOMPARE(created.opener.opened, std::vector<std::string>{longest->address});
}

TOMEFERRY_WINDOW_TEST(MainWindowSearchTest)
#include "test_main_window_search.moc"
