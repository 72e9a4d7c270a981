// Where the main window goes on a screen smaller than the window: twice the size
// (QT_SCALE_FACTOR=2) on a 1024 x 768 display with a window manager. The window cannot fit; its
// title bar and its search field stay on the screen. Run by desktop.py (tests/e2e).
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>
#include "window_tests.h"

#include "main_window_fixture.h"

using namespace tomeferry;

class MainWindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void titleBarAndSearchFieldStayOnAScreenSmallerThanTheWindow() {
    test::CreatedWindow created;
    ui::MainWindow& window = *created.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QVERIFY2(area.width() < 660 && area.height() < 480, "not a screen smaller than the window");
    // The window manager puts its frame around the window, with the title bar.
    QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry().top() < window.geometry().top(), 10000);
    const QRect frame = window.frameGeometry();
    QVERIFY2(frame.left() >= area.left() && frame.top() >= area.top(),
             qPrintable(QStringLiteral("frame at %1,%2").arg(frame.left()).arg(frame.top())));
    const QLineEdit& field = window.searchText();
    const QRect onScreen(field.mapToGlobal(QPoint(0, 0)), field.size());
    QVERIFY2(area.contains(onScreen), qPrintable(QStringLiteral("search field at %1,%2 %3x%4")
                                                     .arg(onScreen.x())
                                                     .arg(onScreen.y())
                                                     .arg(onScreen.width())
                                                     .arg(onScreen.height())));
  }
};

TOMEFERRY_WINDOW_TEST(MainWindowPlacementTest)
#include "test_main_window_placement.moc"
