#include "ui/main_window_layout.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <algorithm>

#include "ui/report_view.h"
#include "ui/tab_control.h"
#include "ui/window_icons.h"

namespace tomeferry::ui {

namespace {

constexpr QSize kClientSize(654, 448);
// The frame the window was designed with; its outer size decides where it is centred.
constexpr QSize kOuterSize(660, 480);

// The white box that frames the search field. A plain widget, not a frame: a screen reader
// takes an object that calls itself a frame for a window of its own, and would not say when the
// field inside it takes the focus. Its border is 2 px in the selection colour while the field
// has the focus, so that a reader with low vision sees where the keys go.
class FieldBox final : public QWidget {
 public:
  explicit FieldBox(QWidget* parent) : QWidget(parent) { setContentsMargins(1, 1, 1, 1); }
  void watch(QLineEdit* field) {
    field_ = field;
    field->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != field_) return false;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    if (event->type() == QEvent::KeyPress) {
      // Shift+F10 opens the field's own edit menu, as the menu key does.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        const QPoint at = field_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, field_->mapToGlobal(at));
        QCoreApplication::sendEvent(field_, &menu);
        return true;
      }
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const bool focused = field_ && field_->hasFocus();
    const int width = focused ? 2 : 1;
    const QColor colour =
        focused ? palette().color(QPalette::Active, QPalette::Highlight) : palette().color(QPalette::WindowText);
    const QRect all = rect();
    painter.fillRect(QRect(all.left(), all.top(), all.width(), width), colour);
    painter.fillRect(QRect(all.left(), all.bottom() - width + 1, all.width(), width), colour);
    painter.fillRect(QRect(all.left(), all.top(), width, all.height()), colour);
    painter.fillRect(QRect(all.right() - width + 1, all.top(), width, all.height()), colour);
  }

 private:
  QLineEdit* field_ = nullptr;
};

// "菜单" opens with its item "下载" active: a screen reader says the item as the menu comes
// up, and Enter chooses it at once.
class PopupMenu final : public QMenu {
 public:
  using QMenu::QMenu;

 protected:
  void showEvent(QShowEvent* event) override {
    QMenu::showEvent(event);
    if (!activeAction() && !actions().isEmpty()) setActiveAction(actions().front());
  }
};

template <typename Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

void setUpFrame(QWidget& window) {
  window.setWindowTitle(QStringLiteral("Tomeferry V4.0"));
  window.setWindowIcon(programIcon());
  // A fixed frame with title, system menu, minimize and close: no maximize, no resizing.
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  window.setFixedSize(kClientSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // On a screen smaller than the window (a large scale on a small screen) the centre would put
    // the title bar and the search field above and left of the screen: they stay on it, and the
    // window runs off its right and bottom edges instead.
    const QRect usable = screen->availableGeometry();
    window.move(std::max(usable.x(), area.x() + (area.width() - kOuterSize.width()) / 2),
                std::max(usable.y(), area.y() + (area.height() - kOuterSize.height()) / 2));
  }
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect place) {
  auto* button = named(new QPushButton(QString::fromUtf8(caption), parent), name);
  button->setAutoDefault(false);  // Enter presses no button
  button->setDefault(false);
  button->setGeometry(place);
  return button;
}

struct SearchBar {
  QLineEdit* text;
  QPushButton* titleButton;
  QPushButton* authorButton;
};

SearchBar buildSearchBar(QWidget& window) {
  auto* group = named(new QGroupBox(&window), "分组框1");
  group->setGeometry(4, -1, 639, 44);

  // A white framed box around a frameless edit box, so the two read as one search field.
  auto* field = named(new FieldBox(group), "图片框1");
  field->setGeometry(13, 11, 471, 24);

  auto* text = named(new QLineEdit(field), "编辑框1");
  text->setAccessibleName(QStringLiteral("书名或作者"));
  text->setAccessibleDescription(QStringLiteral("输入完整的书名或作者名，再按“搜小说”或“搜作者”"));
  text->setFrame(false);
  text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette editColours = text->palette();
  editColours.setColor(QPalette::Base, Qt::white);
  editColours.setColor(QPalette::Text, Qt::black);
  text->setPalette(editColours);
  // Place in the field's client area, inside its border.
  text->setGeometry(QRect(field->contentsRect().topLeft() + QPoint(31, 1), QSize(432, 20)));
  field->watch(text);

  auto* icon = named(new QLabel(group), "图片框2");
  icon->setPixmap(searchIcon());
  icon->setScaledContents(true);
  icon->setGeometry(18, 14, 20, 20);
  icon->raise();  // over the field's left end
  icon->setAccessibleName(QStringLiteral("搜索"));
  icon->setAccessibleDescription(QStringLiteral("放大镜图标"));

  return {text, makeButton(group, "按钮1", "搜小说", QRect(495, 11, 64, 24)),
          makeButton(group, "按钮2", "搜作者", QRect(567, 11, 64, 24))};
}

void describeList(ReportView& list, const char* name, const char* description) {
  list.setAccessibleName(QString::fromUtf8(name));
  list.setAccessibleDescription(QString::fromUtf8(description));
}

QLabel* buildStatusBar(QWidget& window) {
  auto* bar = named(new QStatusBar(&window), "状态条1");
  bar->setSizeGripEnabled(false);
  bar->setGeometry(0, 428, 654, 20);
  auto* panel = new QLabel(statusNotice(), bar);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setFixedWidth(300);
  panel->setAccessibleName(statusNotice());
  panel->setAccessibleDescription(QStringLiteral("通知"));
  bar->addWidget(panel);
  // Right of the notice: what the last search found when it was not the exact title or author.
  auto* searchPanel = named(new QLabel(bar), "搜索说明");
  searchPanel->setAccessibleDescription(QStringLiteral("搜索说明"));
  bar->addWidget(searchPanel, 1);
  return searchPanel;
}

}  // namespace

QString statusNotice() { return QStringLiteral("喜欢 Tomeferry？请把它推荐给爱读小说的朋友"); }

MainWindowControls buildMainWindowControls(QWidget& window, const MainWindowModels& models) {
  setUpFrame(window);
  const SearchBar search = buildSearchBar(window);

  auto* pages = named(new TabControl(&window), "高级选择夹1");
  pages->setGeometry(3, 45, 638, 379);
  QFont tabFont(QStringLiteral("宋体"));
  tabFont.setPixelSize(12);
  tabFont.setWeight(QFont::Normal);
  pages->tabBar()->setFont(tabFont);
  pages->addTab(new QWidget, QStringLiteral("书库"));
  pages->addTab(new QWidget, QStringLiteral("搜索列表"));

  const std::vector<ReportView::Column> bookColumns{{50}, {200}, {150}, {100}};
  auto* categoryList = named(new ReportView(models.categories, {{80}}, nullptr), "超级列表框4");
  auto* bookList = named(new ReportView(models.books, bookColumns, nullptr), "超级列表框5");
  auto* searchList = named(new ReportView(models.results, bookColumns, nullptr), "超级列表框6");
  pages->place(0, bookList, QRect(106, 29, 524, 342));
  pages->place(0, categoryList, QRect(5, 29, 95, 342));
  pages->place(1, searchList, QRect(3, 26, 634, 329));
  pages->setCurrentIndex(0);
  describeList(*categoryList, "小说分类", "单击一个分类，列出它的书");
  describeList(*bookList, "分类书目", "选中一本书，按菜单键或 Shift+F10 打开“菜单”，选“下载”");
  describeList(*searchList, "搜索结果", "选中一本书，按菜单键或 Shift+F10 打开“菜单”，选“下载”");

  // Left to right, top to bottom: the search bar, the tabs, then each page's lists. The tab
  // control itself only hands the focus on to its tabs, and would come round a second time.
  pages->setFocusPolicy(Qt::NoFocus);  // also taken by the tabs, its focus proxy
  pages->tabBar()->setFocusPolicy(Qt::TabFocus);
  QWidget::setTabOrder(search.text, search.titleButton);
  QWidget::setTabOrder(search.titleButton, search.authorButton);
  QWidget::setTabOrder(search.authorButton, pages->tabBar());
  QWidget::setTabOrder(pages->tabBar(), categoryList);
  QWidget::setTabOrder(categoryList, bookList);
  QWidget::setTabOrder(bookList, searchList);

  QLabel* searchStatus = buildStatusBar(window);

  // The window's only menu is never shown as a menu bar: its item appears as the book
  // lists' pop-up.
  auto* menu = named(new PopupMenu(QStringLiteral("菜单"), &window), "菜单");
  named(menu->addAction(QStringLiteral("下载")), "下载");

  return {search.text, search.titleButton, search.authorButton, pages, categoryList, bookList, searchList,
          menu,        searchStatus};
}

}  // namespace tomeferry::ui
