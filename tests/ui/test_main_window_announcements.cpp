// What a screen reader is told as a blind reader browses, searches and downloads: the
// notifications the window shows, the rows it makes current, the menus it opens (the Orca
// end-to-end test has Orca itself say them).
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include "window_tests.h"

#include "main_window_fixture.h"
#include "ui/announcer.h"

using namespace tomeferry;

// Checks what the main window makes known to a screen reader, read through Qt's accessibility
// interfaces: its notifications, the rows it makes current, and the menus it opens. init gives
// every test a fresh CreatedWindow and sets no menu hook, so a context menu really opens and the
// menu tests answer it from a timer; cleanup destroys the window. notifications() gathers the
// names of the visible ui::Notice children whose accessible role is Notification, so each test
// compares exactly what is shown after one action. The slots cover the search field's accessible
// ancestry, the category and search announcements, the first arrow in the book list, and the two
// context menus.
class MainWindowAnnouncementsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void searchFieldLiesInNoFrame();
  void categoryListingIsAnnouncedWithItsCount_data();
  void categoryListingIsAnnouncedWithItsCount();
  void searchOutcomeIsAnnounced_data();
  void searchOutcomeIsAnnounced();
  void firstArrowInABookListReadsTheFirstRow();
  void menuOpensWithDownloadActive();
  void shiftF10OpensTheSearchFieldsEditMenu();

 private:
  // The notifications the window shows now, oldest first.
  QStringList notifications() const;

  // Rebuilt in init and released in cleanup; window_ borrows the window it holds.
  std::unique_ptr<test::CreatedWindow> created_;
  ui::MainWindow* window_ = nullptr;
};

void MainWindowAnnouncementsTest::init() {
  created_ = std::make_unique<test::CreatedWindow>();
  window_ = created_->window.get();
  window_->show();
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

void MainWindowAnnouncementsTest::cleanup() { created_.reset(); }

QStringList MainWindowAnnouncementsTest::notifications() const {
  QStringList said;
  // Hidden notices, and any that do not report the Notification role, are skipped, so a stale
  // notice does not count.
  for (ui::Notice* notice : window_->findChildren<ui::Notice*>()) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(notice);
    if (notice->isVisible() && access && access->role() == QAccessible::Notification)
      said << access->text(QAccessible::Name);
  }
  return said;
}

void MainWindowAnnouncementsTest::searchFieldLiesInNoFrame() {
  // A screen reader takes a frame inside the window for another, inactive window and drops the
  // focus events of what lies in it.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&window_->searchText());
  QVERIFY(node != nullptr);
  // Walks up from the search field's node to the window's, failing at any ancestor that reads as a
  // Border, meaning a frame.
  for (node = node->parent(); node && node->object() != window_; node = node->parent())
    QVERIFY2(node->role() != QAccessible::Border, qPrintable(node->object()->objectName()));
  // Non-null means the walk reached the window itself rather than running off the top of the tree.
  QVERIFY(node != nullptr);
}

void MainWindowAnnouncementsTest::categoryListingIsAnnouncedWithItsCount_data() {
  QTest::addColumn<bool>("byKeyboard");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("said");
  QTest::newRow("Down to 奇幻") << true << 1 << "奇幻，1 本";
  QTest::newRow("click on 武侠") << false << 2 << "武侠，2 本";
  QTest::newRow("click on 剧本, no books") << false << 13 << "剧本，0 本";
  // Each announcement gives the category name and its book count; a click below the rows leaves
  // row -1 selected, announced as 未选分类.
  QTest::newRow("click below the rows") << false << -1 << "未选分类，1 本";
}

void MainWindowAnnouncementsTest::categoryListingIsAnnouncedWithItsCount() {
  QFETCH(bool, byKeyboard);
  QFETCH(int, row);
  QFETCH(QString, said);
  ui::ReportView& list = window_->categoryList();
  if (byKeyboard) {
    list.setFocus();
    QTRY_VERIFY(list.hasFocus());
    QTest::keyClick(&list, Qt::Key_Down);
  } else {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      row >= 0 ? test::rowCentre(list, row) : test::belowRows(list));
  }
  // Checked before the notification, so a wrong selection is reported as such.
  QCOMPARE(list.firstSelectedRow(), row);
  // Exactly one visible notification is expected, so an earlier notice still showing fails the
  // comparison.
  QCOMPARE(notifications(), QStringList{said});
}

void MainWindowAnnouncementsTest::searchOutcomeIsAnnounced_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("said");
  QTest::newRow("exact author") << "按钮2"
                                << "我吃西红柿"
                                << "搜索列表，找到 3 本";
  QTest::newRow("pinyin initials") << "按钮1"
                                   << "dpcq"
                                   << "搜索列表，按拼音“dpcq”找到 1 本";
  QTest::newRow("nothing") << "按钮1"
                           << "无此书"
                           << "搜索列表，没有书名为或含“无此书”的书";
  // 按钮1 searches by title and 按钮2 by author; "dpcq" matches one title by pinyin initials, and
  // blanks alone find nothing.
  QTest::newRow("blanks, none found") << "按钮2"
                                      << "  "
                                      << "搜索列表，没有找到";
}

void MainWindowAnnouncementsTest::searchOutcomeIsAnnounced() {
  QFETCH(QString, button);
  QFETCH(QString, typed);
  QFETCH(QString, said);
  // setText is enough here, since only the click starts the search.
  window_->searchText().setText(typed);
  window_->findChild<QPushButton*>(button)->click();
  QCOMPARE(notifications(), QStringList{said});
}

void MainWindowAnnouncementsTest::firstArrowInABookListReadsTheFirstRow() {
  // Taking the focus makes the first row current without selecting it; the first Down selects
  // it, and a screen reader reads a row when it becomes current (the view then sends a focus
  // event for its cell).
  ui::ReportView& list = window_->bookList();
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  // Records each row made current through the selection model while the Down key is handled.
  QList<int> madeCurrent;
  connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this,
          [&](const QModelIndex& current) { madeCurrent << current.row(); });
  QTest::keyClick(&list, Qt::Key_Down);
  QCOMPARE(list.firstSelectedRow(), 0);
  // The last current row must be 0; value() yields -2 when no current change happened, so an empty
  // record fails with a distinct value.
  QCOMPARE(madeCurrent.value(madeCurrent.size() - 1, -2), 0);
}

void MainWindowAnnouncementsTest::menuOpensWithDownloadActive() {
  ui::ReportView& list = window_->bookList();
  list.selectRow(1);
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  QString active = QStringLiteral("(no menu)");
  // 200 ms leaves time for the menu to come up after the key; the timer then fires while the
  // menu's own loop is running.
  QTimer::singleShot(200, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      active = menu->activeAction() ? menu->activeAction()->text() : QStringLiteral("(none)");
      // Enter chooses it at once.
      QTest::keyClick(menu, Qt::Key_Return);
    }
  });
  QTest::keyClick(&list, Qt::Key_Menu);
  // If no menu was open when the timer fired, active stays "(no menu)" and this fails.
  QCOMPARE(active, QStringLiteral("下载"));
  QCOMPARE(created_->opener.opened.size(), std::size_t(1));
  // The opener receives the address as GBK bytes, hence gbk() on the expected text.
  QCOMPARE(created_->opener.opened.front(), test::gbk("http://dl.example.com/xuanhuan/xcb.zip"));
}

void MainWindowAnnouncementsTest::shiftF10OpensTheSearchFieldsEditMenu() {
  QLineEdit& field = window_->searchText();
  field.setText(QStringLiteral("斗破"));
  field.setFocus();
  QTRY_VERIFY(field.hasFocus());
  // Shift+F10 on the field is expected to open the field's edit menu, not the window's 菜单.
  QTest::keyClick(&field, Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = nullptr;
  // Assigned inside the condition so the menu is kept once QTRY_VERIFY sees it.
  QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
  QStringList items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text();
  // Closed before the check, so a failing check leaves no popup open for the next test.
  menu->close();
  QVERIFY2(items.size() > 3, qPrintable(items.join(u',')));  // undo, cut, copy, paste, ...
}

TOMEFERRY_WINDOW_TEST(MainWindowAnnouncementsTest)
#include "test_main_window_announcements.moc"
