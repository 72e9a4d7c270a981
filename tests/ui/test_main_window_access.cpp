// What a screen reader and a reader without a mouse meet in the main window: Chinese names,
// the lists read as tables with their headers, the tab order, and "下载" from the keyboard.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QtTest>
#include "window_tests.h"

#include "main_window_fixture.h"
#include "ui/gbk_text.h"
#include "ui/main_window_layout.h"

using namespace tomeferry;
using tomeferry::test::gbk;

namespace {

// Drives the main window from the keyboard and through Qt's accessibility interfaces to check its
// controls' names, roles and descriptions, that its three lists read as tables with spoken
// headers, where the context menu comes up from the keyboard, the Tab order, and a search and
// download without the mouse. init gives every test a fresh CreatedWindow whose menu popup is
// replaced by a recorder, so popups_ holds where and which menu would have opened instead of a
// modal menu running; cleanup destroys the window. focusName names the focused widget by object
// name, with any tab bar given as "tabs", so the Tab tests compare plain string lists.
QString focusName() {
  QWidget* focus = QApplication::focusWidget();
  // "(none)" turns a lost focus into a readable mismatch in the compared lists.
  if (!focus) return QStringLiteral("(none)");
  if (qobject_cast<QTabBar*>(focus)) return QStringLiteral("tabs");
  return focus->objectName();
}

}  // namespace

class MainWindowAccessTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void controlsHaveChineseNames_data();
  void controlsHaveChineseNames();
  void listsReadAsTablesWithHeaders();
  void menuKeyPopsTheMenuAtTheSelectedRow_data();
  void menuKeyPopsTheMenuAtTheSelectedRow();
  void tabVisitsControlsLeftToRightTopToBottom_data();
  void tabVisitsControlsLeftToRightTopToBottom();
  void searchAndDownloadWithTheKeyboardAlone();

 private:
  // Owns the window, its program directory and its recording opener; reset in cleanup so each test
  // starts over.
  std::unique_ptr<test::CreatedWindow> created_;
  // Borrowed from created_, so valid only between init and cleanup.
  ui::MainWindow* window_ = nullptr;
  // Where each context menu was asked to pop up, and which.
  struct Popup {
    QPoint at;
    QString menu;
  };
  // Filled by the popup hook set in init and cleared there, so each data row starts with none.
  std::vector<Popup> popups_;
};

void MainWindowAccessTest::init() {
  created_ = std::make_unique<test::CreatedWindow>();
  window_ = created_->window.get();
  popups_.clear();
  // Recording instead of showing means a key that would open a modal menu returns at once, and the
  // test can inspect where the menu would appear.
  window_->setMenuPopup([this](QMenu& menu, const QPoint& at) { popups_.push_back({at, menu.objectName()}); });
  window_->show();
  // Keys sent by QTest reach the active window, so the tests must not start before the window is
  // active.
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

void MainWindowAccessTest::cleanup() { created_.reset(); }

void MainWindowAccessTest::controlsHaveChineseNames_data() {
  // An empty object name marks the status notice, which has to be found through the status bar.
  QTest::addColumn<QString>("control");  // object name
  QTest::addColumn<int>("role");
  QTest::addColumn<QString>("name");
  QTest::newRow("search field") << "编辑框1" << int(QAccessible::EditableText) << "书名或作者";
  QTest::newRow("search icon") << "图片框2" << int(QAccessible::Graphic) << "搜索";
  QTest::newRow("title button") << "按钮1" << int(QAccessible::Button) << "搜小说";
  QTest::newRow("author button") << "按钮2" << int(QAccessible::Button) << "搜作者";
  QTest::newRow("categories") << "超级列表框4" << int(QAccessible::Table) << "小说分类";
  QTest::newRow("books") << "超级列表框5" << int(QAccessible::Table) << "分类书目";
  QTest::newRow("results") << "超级列表框6" << int(QAccessible::Table) << "搜索结果";
  QTest::newRow("status notice") << "" << int(QAccessible::StaticText) << ui::statusNotice();
}

void MainWindowAccessTest::controlsHaveChineseNames() {
  QFETCH(QString, control);
  QFETCH(int, role);
  QFETCH(QString, name);
  // The status notice is the first QLabel found inside the status bar named 状态条1.
  QWidget* widget = control.isEmpty() ? window_->findChild<QStatusBar*>(QStringLiteral("状态条1"))->findChild<QLabel*>()
                                      : window_->findChild<QWidget*>(control);
  QVERIFY(widget != nullptr);
  QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
  QVERIFY(access != nullptr);
  QCOMPARE(int(access->role()), role);
  QCOMPARE(access->text(QAccessible::Name), name);
  // Where the name alone does not say what to do, a description does.
  if (role != QAccessible::Button) QVERIFY(!access->text(QAccessible::Description).isEmpty());
}

void MainWindowAccessTest::listsReadAsTablesWithHeaders() {
  window_->searchText().setText(QStringLiteral("我吃西红柿"));
  // Searching by author with 按钮2 fills the results list, so all three lists have rows to read.
  window_->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
  const QStringList bookHeaders{"ID", "书名", "作者", "压缩包大小"};
  struct Expected {
    ui::ReportView* list;
    QStringList headers;  // as read out: the category list's blank header has a spoken name
  };
  const Expected lists[] = {
      {&window_->categoryList(), {"分类"}}, {&window_->bookList(), bookHeaders}, {&window_->searchList(), bookHeaders}};
  for (const Expected& expected : lists) {
    const ui::ReportView& list = *expected.list;
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(expected.list);
    QAccessibleTableInterface* table = access->tableInterface();
    QVERIFY2(table != nullptr, qPrintable(list.objectName()));
    const int rows = list.reportModel()->rowCount();
    // More than one row, so the per-row checks cover more than a single row.
    QVERIFY(rows > 1);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), expected.headers.size());
    QStringList headers;
    // Headers are gathered from the table's children with the ColumnHeader role, in child order,
    // and compared as they are read out.
    for (int i = 0; i < access->childCount(); ++i) {
      if (access->child(i)->role() == QAccessible::ColumnHeader) headers << access->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(headers, expected.headers);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < expected.headers.size(); ++column) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->role(), QAccessible::Cell);
        // Each cell's spoken name must equal the list's own cell text decoded from GBK.
        QCOMPARE(cell->text(QAccessible::Name), ui::fromGbk(list.cellText(row, column)));
        // Each cell must name exactly one header, the one expected for its column.
        const auto headers = cell->tableCellInterface()->columnHeaderCells();
        QCOMPARE(headers.size(), 1);
        QCOMPARE(headers.front()->text(QAccessible::Name), expected.headers[column]);
      }
    }
  }
}

void MainWindowAccessTest::menuKeyPopsTheMenuAtTheSelectedRow_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("row");  // selected beforehand; -1 for none
  // Keys and modifiers travel as ints because the data columns are declared int.
  const int menu = Qt::Key_Menu, f10 = Qt::Key_F10, none = Qt::NoModifier, shift = Qt::ShiftModifier;
  QTest::newRow("books, menu key") << 0 << menu << none << 3;
  QTest::newRow("books, Shift+F10") << 0 << f10 << shift << 0;
  QTest::newRow("results, menu key") << 1 << menu << none << 1;
  QTest::newRow("results, Shift+F10") << 1 << f10 << shift << 2;
  // With nothing selected, and with F10 lacking Shift, no popup is expected.
  QTest::newRow("books, nothing selected") << 0 << menu << none << -1;
  QTest::newRow("results, nothing selected") << 1 << f10 << shift << -1;
  QTest::newRow("books, F10 alone") << 0 << f10 << none << 3;
}

void MainWindowAccessTest::menuKeyPopsTheMenuAtTheSelectedRow() {
  QFETCH(int, page);
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, row);
  if (page == 1) {
    window_->searchText().setText(QStringLiteral("我吃西红柿"));
    window_->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
  }
  ui::ReportView& list = page == 1 ? window_->searchList() : window_->bookList();
  QVERIFY(list.reportModel()->rowCount() > 2);
  // -1 is passed through for the rows that expect nothing selected.
  list.selectRow(row);
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  // Wherever the pointer is, the menu comes up at the row.
  QCursor::setPos(window_->mapToGlobal(QPoint(5, 5)));
  QTest::keyClick(&list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

  // A menu is expected only with a row selected and with either the menu key or Shift held; for
  // "books, F10 alone", key is F10 with no modifier, so no popup.
  const bool expectMenu = row >= 0 && (key == Qt::Key_Menu || modifiers == Qt::ShiftModifier);
  QCOMPARE(popups_.size(), std::size_t(expectMenu ? 1 : 0));
  if (!expectMenu) return;
  QCOMPARE(popups_.front().menu, QStringLiteral("菜单"));
  const QRect rowPlace = list.visualRect(list.reportModel()->index(row, 0));
  const QRect onScreen(list.viewport()->mapToGlobal(rowPlace.topLeft()), rowPlace.size());
  const QPoint at = popups_.front().at;
  // The point must lie in the row's rectangle mapped to the screen, with 3 pixels of slack below
  // it and within its first 20 pixels from the left; a row spanning global y 200 to 219 accepts y
  // from 200 to 222.
  QVERIFY2(at.y() >= onScreen.top() && at.y() <= onScreen.bottom() + 3 && at.x() >= onScreen.left() &&
               at.x() < onScreen.left() + 20,
           qPrintable(QStringLiteral("menu at %1,%2").arg(at.x()).arg(at.y())));
  // Popping the menu must leave the selection as it was.
  QCOMPARE(list.firstSelectedRow(), row);
}

void MainWindowAccessTest::tabVisitsControlsLeftToRightTopToBottom_data() {
  QTest::addColumn<int>("page");
  QTest::addColumn<QStringList>("visited");  // from the search field on
  // Each list starts after 编辑框1 and ends back on it after one full cycle; page 0 holds the
  // category and book lists, page 1 only the results list.
  QTest::newRow("书库") << 0 << QStringList{"按钮1", "按钮2", "tabs", "超级列表框4", "超级列表框5", "编辑框1"};
  QTest::newRow("搜索列表") << 1 << QStringList{"按钮1", "按钮2", "tabs", "超级列表框6", "编辑框1"};
}

void MainWindowAccessTest::tabVisitsControlsLeftToRightTopToBottom() {
  QFETCH(int, page);
  QFETCH(QStringList, visited);
  window_->pages().setCurrentIndex(page);
  window_->searchText().setFocus();
  QTRY_VERIFY(window_->searchText().hasFocus());
  QStringList forwards;
  // Each Tab goes to whatever has the focus now, so the walk follows the window's own focus chain.
  for (int i = 0; i < visited.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forwards << focusName();
  }
  QCOMPARE(forwards, visited);
  QStringList backwards;
  for (int i = 0; i < visited.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Backtab walks the chain in reverse; prepending puts the names back in forward order for
    // comparison.
    backwards.prepend(focusName());
  }
  QStringList expectedBack = visited;
  expectedBack.removeLast();
  // Going back from 编辑框1 visits the same controls but ends on it rather than starting from it: for
  // page 1, backwards reads 编辑框1, 按钮1, 按钮2, tabs, 超级列表框6, which is visited without its last entry
  // and with 编辑框1 put first.
  expectedBack.prepend(QStringLiteral("编辑框1"));
  QCOMPARE(backwards, expectedBack);
  QCOMPARE(window_->pages().currentIndex(), page);  // Tab switches no page
}

// Type a title, Tab to "搜小说", press Space, Tab to the results, pick the book with the arrow
// keys, open "菜单" with the menu key and choose "下载" with Enter: the address opens.
void MainWindowAccessTest::searchAndDownloadWithTheKeyboardAlone() {
  // This test needs a real menu, so the recorder from init is replaced by one that runs the menu
  // modally at the given point.
  window_->setMenuPopup([](QMenu& menu, const QPoint& at) { menu.exec(at); });
  window_->searchText().setFocus();
  QTRY_VERIFY(window_->searchText().hasFocus());
  // Committed through the input method, the way Chinese reaches the field, rather than as key
  // presses.
  test::typeText(&window_->searchText(), QStringLiteral("星辰变"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(focusName(), QStringLiteral("按钮1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  // Space on 按钮1 searches by title, switches to the results page and lists 3 books for 星辰变 in the
  // fixture.
  QCOMPARE(window_->pages().currentIndex(), 1);
  QCOMPARE(window_->searchList().reportModel()->rowCount(), 3);
  // Three Tabs from 按钮1 pass 按钮2 and the tabs and land on the results list, as in the page 1 Tab
  // order.
  for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(focusName(), QStringLiteral("超级列表框6"));
  // The first arrow selects the first row, which the list marked current without showing it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QCOMPARE(window_->searchList().firstSelectedRow(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QCOMPARE(window_->searchList().firstSelectedRow(), 1);

  bool popped = false;
  // The menu runs its own event loop, so this zero timer fires inside it and the keys go to the
  // open popup.
  QTimer::singleShot(0, this, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(popup != nullptr);
    popped = true;
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Menu);
  QVERIFY(popped);
  // Exactly one address reaches the recording opener, because exactly one download was chosen.
  QCOMPARE(created_->opener.opened, (std::vector<std::string>{"http://dl.example.com/xuanhuan/xcb.zip"}));
}

TOMEFERRY_WINDOW_TEST(MainWindowAccessTest)
#include "test_main_window_access.moc"
