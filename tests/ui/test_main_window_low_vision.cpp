// The main window as a reader with low vision sees it, dressed by the real theme library: a dark
// desktop palette, a large desktop font, clear focus marks. (Placement at a large scale is
// test_main_window_placement, on a display with a window manager.)
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>
#include "window_tests.h"

#include "main_window_fixture.h"
#include "ui/skin_engine.h"

using namespace tomeferry;

namespace {

const QColor kSkinSelection(0x4f, 0x7e, 0xa8);

// A desktop's dark palette: light text on dark grey, a bright blue selection.
QPalette darkPalette() {
  QPalette dark;
  const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), light(0xee, 0xee, 0xee);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, light);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::Text, light);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, light);
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  return dark;
}

// The style may shade a selection a little: the same colour to the eye.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 && std::abs(a.blue() - b.blue()) <= 4;
}

// The colour at the left end of `row` in `list`, between the cell's edge and its text.
QColor rowColour(ui::ReportView& list, int row) {
  const QRect cell = list.visualRect(list.reportModel()->index(row, 0));
  const QImage image = list.viewport()->grab().toImage();
  return image.pixelColor(cell.left() + 1, cell.center().y());
}

}  // namespace

class MainWindowLowVisionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void darkPaletteKeepsTheSkinsSelectionColours();
  void desktopFontSizeIsHonouredWhereThereIsRoom();
  void focusIsMarkedTwoPixelsWide();

 private:
  QTemporaryDir skinDir_;
  std::unique_ptr<test::CreatedWindow> created_;
  ui::MainWindow* window_ = nullptr;
};

void MainWindowLowVisionTest::initTestCase() {
  // The desktop's settings come first, as at a real start; the theme library dresses them.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(darkPalette());
  QFont large = QApplication::font();
  large.setPixelSize(20);
  QApplication::setFont(large);
  QVERIFY(QFile::copy(TOMEFERRY_SKIN_LIBRARY, skinDir_.filePath(ui::kSkinLibrary)));
  ui::attachSkinEngine(skinDir_.path().toStdString());
}

void MainWindowLowVisionTest::init() {
  created_ = std::make_unique<test::CreatedWindow>();
  window_ = created_->window.get();
  window_->show();
  QVERIFY(QTest::qWaitForWindowActive(window_));
}

void MainWindowLowVisionTest::cleanup() { created_.reset(); }

void MainWindowLowVisionTest::darkPaletteKeepsTheSkinsSelectionColours() {
  ui::ReportView& list = window_->categoryList();
  list.selectRow(2);
  // Without the focus the selection is not shown: the row is as white as the list.
  window_->searchText().setFocus();
  QTRY_VERIFY(window_->searchText().hasFocus());
  QCOMPARE(rowColour(list, 2), QColor(Qt::white));
  // With it, in the theme's own colour, not the desktop's.
  list.setFocus();
  QTRY_VERIFY(list.hasFocus());
  QVERIFY2(near(rowColour(list, 2), kSkinSelection), qPrintable(rowColour(list, 2).name()));
}

void MainWindowLowVisionTest::desktopFontSizeIsHonouredWhereThereIsRoom() {
  // The lists lay their rows out by their font; the search bar's field and buttons are 20 and
  // 24 px high, and keep the theme's 12 px.
  ui::ReportView& list = window_->bookList();
  QCOMPARE(QFontInfo(list.font()).pixelSize(), 20);
  QVERIFY(list.rowHeight(0) >= 20);
  QCOMPARE(QFontInfo(window_->searchText().font()).pixelSize(), 12);
  auto* button = window_->findChild<QPushButton*>(QStringLiteral("按钮1"));
  QCOMPARE(QFontInfo(button->font()).pixelSize(), 12);
}

void MainWindowLowVisionTest::focusIsMarkedTwoPixelsWide() {
  // The search field's frame, a button and a list: their edge's second pixel in the theme's
  // selection colour while they have the focus.
  struct Control {
    QWidget* focus;
    QWidget* marked;
  };
  QWidget* field = window_->findChild<QWidget*>(QStringLiteral("图片框1"));
  const Control controls[] = {{&window_->searchText(), field},
                              {window_->findChild<QPushButton*>(QStringLiteral("按钮1")), nullptr},
                              {&window_->categoryList(), nullptr}};
  for (const Control& control : controls) {
    QWidget* marked = control.marked ? control.marked : control.focus;
    control.focus->setFocus();
    QTRY_VERIFY(control.focus->hasFocus());
    const QImage image = marked->grab().toImage();
    const int middle = image.height() / 2;
    for (int x : {0, 1}) {
      QVERIFY2(image.pixelColor(x, middle) == kSkinSelection, qPrintable(QStringLiteral("%1 at x %2: %3")
                                                                             .arg(marked->objectName())
                                                                             .arg(x)
                                                                             .arg(image.pixelColor(x, middle).name())));
    }
  }
}

TOMEFERRY_WINDOW_TEST(MainWindowLowVisionTest)
#include "test_main_window_low_vision.moc"
