// Category browsing: a left click anywhere in the category list lists the category then
// selected, and so does moving the selection with the keyboard; the right button lists nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <QtTest>
#include "window_tests.h"

#include "main_window_fixture.h"

using namespace tomeferry;
using tomeferry::test::gbk;

namespace {

// Keeps the fixture catalogue's rows whose category equals `category` byte for byte. The text must
// already be in the catalogue's encoding, so callers pass either gbk(...) or a cell's text. The
// empty text selects the rows that have no category.
std::vector<test::CatalogueRow> inCategory(const std::string& category) {
  return test::catalogueRowsWhere([&](const test::CatalogueRow& row) { return row.category == category; });
}

}  // namespace

// init builds a fresh window and cleanup drops it, so a catalogue that one test installs never
// reaches the next test.
class MainWindowBrowsingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void clickOnACategoryListsItsBooks_data();
  void clickOnACategoryListsItsBooks();
  void clickOnTheSelectedCategoryListsAgain();
  void clickBelowTheRowsListsTheEmptyCategory();
  void keyboardMovesListTheCategory_data();
  void keyboardMovesListTheCategory();
  void enterAndSpaceListTheCurrentCategoryAgain_data();
  void enterAndSpaceListTheCurrentCategoryAgain();
  void rightClickListsNothing();
  void noListEverHasTwoSelectedRows();
  void textsGbkLacksAreShownAsStored();
  void aCatalogueReplacedBetweenTwoClicksIsListed();

 private:
  // Owns the window and its directory. window_ points into it and is only valid between init and
  // cleanup.
  std::unique_ptr<test::CreatedWindow> created_;
  ui::MainWindow* window_ = nullptr;
};

void MainWindowBrowsingTest::init() {
  created_ = std::make_unique<test::CreatedWindow>();
  window_ = created_->window.get();
  window_->show();
  // The clicks and key presses that follow reach the window only once it is active, so a failed
  // wait stops the test here.
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

// Destroying the fixture leaves window_ dangling until the next init assigns it again.
void MainWindowBrowsingTest::cleanup() { created_.reset(); }

// Each row is a position in the category list and the category name at that position. The name is
// written in UTF-8 here and turned into the catalogue's encoding in the test.
void MainWindowBrowsingTest::clickOnACategoryListsItsBooks_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("category");
  QTest::newRow("奇幻") << 1 << "奇幻";
  QTest::newRow("武侠, two books") << 2 << "武侠";
  QTest::newRow("都市, 乗 with a backslash trail byte") << 4 << "都市";
  QTest::newRow("科幻") << 10 << "科幻";
  QTest::newRow("剧本, no books") << 13 << "剧本";
  QTest::newRow("经典, an empty title") << 15 << "经典";
}

void MainWindowBrowsingTest::clickOnACategoryListsItsBooks() {
  QFETCH(int, row);
  QFETCH(QString, category);
  ui::ReportView& list = window_->categoryList();
  // Mouse events go to the viewport, not to the view, and rowCentre gives a point in the
  // viewport's coordinates.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, test::rowCentre(list, row));
  QCOMPARE(list.firstSelectedRow(), row);
  // The column's QString goes to UTF-8 and then through gbk, so the filter compares it in the
  // catalogue's encoding. An empty string from differenceFromListing means the book list matches
  // those rows exactly.
  QCOMPARE(test::differenceFromListing(window_->bookList(), inCategory(gbk(category.toUtf8().constData()))),
           std::string());
  // Listing a category keeps page 0 in view and leaves the search list empty.
  QCOMPARE(window_->pages().currentIndex(), 0);
  QCOMPARE(window_->searchList().reportModel()->rowCount(), 0);
}

void MainWindowBrowsingTest::clickOnTheSelectedCategoryListsAgain() {
  // A newer catalogue arrives while 玄幻 is selected: clicking it again shows the new books.
  created_->directory.installCatalogue("catalogue-new");
  ui::ReportView& list = window_->categoryList();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, test::rowCentre(list, 0));
  // The three rows come from catalogue-new, so the click re-read the directory even though row 0
  // was already selected.
  QCOMPARE(window_->bookList().reportModel()->rowCount(), 3);
  QCOMPARE(window_->bookList().cellText(0, 0), std::string("1"));
  QCOMPARE(window_->bookList().cellText(0, 1), gbk("大主宰"));
  QCOMPARE(window_->bookList().cellText(2, 1), gbk("斗破苍穹"));
  QCOMPARE(window_->bookList().cellText(2, 3), std::string("5.20MB"));
}

void MainWindowBrowsingTest::clickBelowTheRowsListsTheEmptyCategory() {
  ui::ReportView& list = window_->categoryList();
  const QPoint below = test::belowRows(list);
  // This guards the precondition. If the rows filled the viewport, the click would land on a row
  // and the test would prove nothing.
  QVERIFY2(list.viewport()->rect().contains(below), "the list shows no area below its rows");
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
  // -1 means that no row is selected.
  QCOMPARE(list.firstSelectedRow(), -1);
  // The catalogue holds one book whose category is the empty text.
  const auto uncategorised = inCategory("");
  // Checking the count first keeps the next comparison from passing on an empty expectation.
  QCOMPARE(uncategorised.size(), std::size_t(1));
  QCOMPARE(test::differenceFromListing(window_->bookList(), uncategorised), std::string());
}

// The keys are pressed in order, starting from row 0, which is selected when the window opens.
// Both End and PageDown reach row 15, the last one, so the list fits on one page.
void MainWindowBrowsingTest::keyboardMovesListTheCategory_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<int>("row");
  QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 1;
  QTest::newRow("Down, Down") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2;
  QTest::newRow("End") << QList<int>{Qt::Key_End} << 15;
  QTest::newRow("End, Up") << QList<int>{Qt::Key_End, Qt::Key_Up} << 14;
  QTest::newRow("End, Home: back to the first") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
  QTest::newRow("PageDown") << QList<int>{Qt::Key_PageDown} << 15;
  QTest::newRow("PageDown, PageUp") << QList<int>{Qt::Key_PageDown, Qt::Key_PageUp} << 0;
}

void MainWindowBrowsingTest::keyboardMovesListTheCategory() {
  QFETCH(QList<int>, keys);
  QFETCH(int, row);
  ui::ReportView& list = window_->categoryList();
  list.setFocus();
  // Focus changes go through the event loop, so QTRY_VERIFY waits for the change before any key is
  // sent.
  QTRY_VERIFY(list.hasFocus());
  for (int key : keys) QTest::keyClick(&list, Qt::Key(key));
  QCOMPARE(list.firstSelectedRow(), row);
  // The category comes from the selected cell's text, which is already in the catalogue's
  // encoding, so no gbk conversion is needed.
  QCOMPARE(test::differenceFromListing(window_->bookList(), inCategory(list.cellText(row, 0))), std::string());
  QCOMPARE(window_->pages().currentIndex(), 0);
}

void MainWindowBrowsingTest::enterAndSpaceListTheCurrentCategoryAgain_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("Enter") << int(Qt::Key_Enter);
  QTest::newRow("Space") << int(Qt::Key_Space);
}

void MainWindowBrowsingTest::enterAndSpaceListTheCurrentCategoryAgain() {
  // As a click on the selected category does: a newer catalogue's books show.
  QFETCH(int, key);
  ui::ReportView& list = window_->categoryList();
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  // The catalogue is installed after focusing, so only the key press can make the list re-read it.
  created_->directory.installCatalogue("catalogue-new");
  QTest::keyClick(&list, Qt::Key(key));
  QCOMPARE(list.firstSelectedRow(), 0);
  QCOMPARE(window_->bookList().reportModel()->rowCount(), 3);
  QCOMPARE(window_->bookList().cellText(0, 1), gbk("大主宰"));
}

void MainWindowBrowsingTest::rightClickListsNothing() {
  ui::ReportView& list = window_->categoryList();
  QTest::mouseClick(list.viewport(), Qt::RightButton, {}, test::rowCentre(list, 2));
  // The right button still moves the selection to row 2. The book list, however, keeps the initial
  // 玄幻 listing, and so does the middle click on row 4.
  QCOMPARE(list.firstSelectedRow(), 2);
  QTest::mouseClick(list.viewport(), Qt::MiddleButton, {}, test::rowCentre(list, 4));
  QCOMPARE(test::differenceFromListing(window_->bookList(), inCategory(gbk("玄幻"))), std::string());
}

// On both lists this tries a plain click, a Ctrl click, a Shift click, Shift+Down and Ctrl+A.
// After all of them at most one row may be selected.
void MainWindowBrowsingTest::noListEverHasTwoSelectedRows() {
  for (ui::ReportView* list : {&window_->bookList(), &window_->categoryList()}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, test::rowCentre(*list, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, test::rowCentre(*list, 3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, test::rowCentre(*list, 5));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(list->selectionModel()->selectedRows().size() <= 1);
  }
}

void MainWindowBrowsingTest::textsGbkLacksAreShownAsStored() {
  created_->directory.installCatalogue("catalogue-beyond-gbk");
  ui::ReportView& categories = window_->categoryList();
  QTest::mouseClick(categories.viewport(), Qt::LeftButton, {}, test::rowCentre(categories, 0));
  const QAbstractItemModel& books = *window_->bookList().reportModel();
  // The titles of the category's books in catalogue order, compared with column 1.
  const QStringList titles{QStringLiteral("星辰😀"), QStringLiteral("星辰𠀀"), QStringLiteral("หนังสือ"),
                           QStringLiteral("星辰😀"), QStringLiteral("孤帆€"),  QStringLiteral("孤帆?"),
                           QStringLiteral("孤帆?")};  // half a character (a lone surrogate) as Windows shows it
  QCOMPARE(books.rowCount(), titles.size());
  for (int row = 0; row < books.rowCount(); ++row) QCOMPARE(books.data(books.index(row, 1)).toString(), titles[row]);
  // The column 2 text of row 2 must also come through unchanged.
  QCOMPARE(books.data(books.index(2, 2)).toString(), QStringLiteral("ผู้เขียน"));
}

// The replacement keeps the old file's size. Its modification time is set to the old whole second
// with zero nanoseconds, so neither size nor whole-second time tells the two files apart.
void MainWindowBrowsingTest::aCatalogueReplacedBetweenTwoClicksIsListed() {
  // Another file of the very same size, its modification time set to the old one's second.
  const std::string path = created_->directory.path() + "/data/db1.mdb";
  struct stat before {};
  QCOMPARE(stat(path.c_str(), &before), 0);
  created_->directory.installCatalogue("catalogue-new");
  struct stat after {};
  QCOMPARE(stat(path.c_str(), &after), 0);
  // If catalogue-new differed in size, the test would no longer cover the equal-size case.
  QCOMPARE(after.st_size, before.st_size);
  // times[0] keeps the old access time. times[1] is the modification time with tv_nsec set to 0.
  const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec, 0}};
  QCOMPARE(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  ui::ReportView& categories = window_->categoryList();
  QTest::mouseClick(categories.viewport(), Qt::LeftButton, {}, test::rowCentre(categories, 0));
  // These are all of catalogue-new's rows. The loop below keeps those in the GBK category 玄幻.
  const auto fantasy = test::catalogueRows("catalogue-new");
  std::vector<test::CatalogueRow> expected;
  for (const test::CatalogueRow& row : fantasy)
    if (row.category == gbk("玄幻")) expected.push_back(row);
  // An empty expectation would match an empty listing, so it is rejected first.
  QVERIFY(!expected.empty());
  QCOMPARE(test::differenceFromListing(window_->bookList(), expected), std::string());
}

TOMEFERRY_WINDOW_TEST(MainWindowBrowsingTest)
#include "test_main_window_browsing.moc"
