// The refresh dialog with a stand-in worker: how long it stays, what closes it, what it refuses,
// and what it does to the other windows meanwhile.
#include <QAccessible>
#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include "window_tests.h"
#include "main_window_fixture.h"

#include <atomic>
#include <semaphore>
#include <thread>

#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "loopback_server.h"
#include "platform/http_client.h"
#include "platform/text_encoding.h"
#include "ui/frame_centring.h"
#include "ui/refresh_dialog.h"
#include "update/catalogue_refresh.h"
#include "update/refresh_flag.h"
#include "update/refresh_progress.h"

using tomeferry::ui::RefreshDialog;
namespace update = tomeferry::update;

namespace {

// Runs the dialog's modal loop. A dialog that never goes away is hidden after `limitMs`, which
// ends the loop even though the dialog refuses to close; returns whether it went by itself.
bool execEndsWithin(RefreshDialog& dialog, int limitMs) {
  bool gaveUp = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    gaveUp = true;
    dialog.hide();
  });
  watchdog.start(limitMs);
  dialog.exec();
  return !gaveUp;
}

// The timer's period in the tests that wait for its ticks; the program's own is checked once.
constexpr int kQuickPoll = 300;

QTimer* pollTimer(RefreshDialog& dialog) { return dialog.findChild<QTimer*>(QStringLiteral("时钟1")); }

bool centredOn(const QRect& outer, const QRect& area) {
  const QPoint offset = outer.center() - area.center();
  return std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
}

}  // namespace

class RefreshDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWorkerAndTimerAtCreation() {
    std::atomic<int> flag{update::kRefreshRunning};
    int starts = 0;
    bool timerRunningAtStart = false;
    RefreshDialog* self = nullptr;
    RefreshDialog dialog(
        [&] {
          ++starts;
          for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<RefreshDialog*>(window)) self = candidate;
          }
          timerRunningAtStart = self && pollTimer(*self) && pollTimer(*self)->isActive();
        },
        flag);
    QCOMPARE(starts, 1);
    QVERIFY(!dialog.isVisible());
    QVERIFY(timerRunningAtStart);
    QTimer* timer = pollTimer(dialog);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 2000);
    QVERIFY(!timer->isSingleShot());
    QCOMPARE(timer->thread(), QThread::currentThread());
  }

  void labelAndFrame() {
    std::atomic<int> flag{update::kRefreshRunning};
    RefreshDialog dialog({}, flag);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("标签1"));
    QVERIFY(label);
    const std::string gbk = tomeferry::platform::utf8ToGbk(label->text().toStdString());
    QCOMPARE(QByteArray::fromStdString(gbk), QByteArray("\xd5\xfd\xd4\xda\xb8\xfc\xd0\xc2\xca\xe9\xbf\xe2,"
                                                        "\xc7\xeb\xc9\xd4\xba\xf2..........."));
    QCOMPARE(gbk.size(), std::size_t{30});
    QCOMPARE(label->geometry(), QRect(112, 11, 200, 32));
    QVERIFY(dialog.rect().contains(label->geometry()));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->frameShape(), QFrame::NoFrame);
    QCOMPARE(label->font(), QApplication::font());

    QVERIFY(dialog.windowTitle().isEmpty());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), QSize(RefreshDialog::kClientWidth, RefreshDialog::kClientHeight));
    QVERIFY(dialog.autoFillBackground());
    QCOMPARE(dialog.backgroundRole(), QPalette::Window);

    // A screen reader names the dialog by its message as it comes up.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&dialog);
    QCOMPARE(access->role(), QAccessible::Dialog);
    QCOMPARE(access->text(QAccessible::Name), label->text());
    QVERIFY(!access->text(QAccessible::Description).isEmpty());
  }

  // A worker that is finished before the dialog is even shown, successful or not.
  void staysOnePeriodWhenWorkerEndsAtOnce_data() {
    QTest::addColumn<int>("outcome");
    QTest::newRow("done") << update::kRefreshDone;
    QTest::newRow("failed") << update::kRefreshFailed;
  }
  void staysOnePeriodWhenWorkerEndsAtOnce() {
    QFETCH(int, outcome);
    std::atomic<int> flag{update::kRefreshRunning};
    RefreshDialog dialog([&] { flag.store(outcome, std::memory_order_release); }, flag, nullptr, kQuickPoll);
    bool shownBeforeFirstTick = false;
    QTimer::singleShot(kQuickPoll * 3 / 4, &dialog, [&] { shownBeforeFirstTick = dialog.isVisible(); });
    QVERIFY(execEndsWithin(dialog, kQuickPoll * 10));
    QVERIFY(shownBeforeFirstTick);
    QVERIFY(!dialog.isVisible());
  }

  // The worker runs on its own thread and raises the flag only after the first tick.
  void waitsForWorkerThread() {
    std::atomic<int> flag{update::kRefreshRunning};
    std::binary_semaphore firstTickSeen{0};
    std::thread worker;
    RefreshDialog dialog(
        [&] {
          worker = std::thread([&] {
            firstTickSeen.acquire();
            flag.store(update::kRefreshDone, std::memory_order_release);
          });
        },
        flag, nullptr, kQuickPoll);
    int ticks = 0;
    bool shownAfterFirstTick = false;
    QObject::connect(pollTimer(dialog), &QTimer::timeout, &dialog, [&] {
      if (++ticks == 1) {
        shownAfterFirstTick = dialog.isVisible();
        firstTickSeen.release();
      }
    });
    const bool ended = execEndsWithin(dialog, kQuickPoll * 15);
    if (ticks == 0) firstTickSeen.release();
    worker.join();
    QVERIFY(ended);
    QVERIFY(shownAfterFirstTick);
    QCOMPARE(ticks, 2);
  }

  // Esc, the close button (a close event, as Alt+F4 and the system menu send it too) and
  // reject() give a running refresh up: the dialog ends at once with Rejected and the other
  // windows are enabled again. While the new catalogue is being installed they are refused.
  void closeRequestsGiveUpARunningRefresh_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("ends");
    for (const char* request : {"Esc", "close event", "close()", "reject()"}) {
      QTest::addRow("%s while running", request) << request << update::kRefreshRunning << true;
      QTest::addRow("%s while installing", request) << request << update::kRefreshInstalling << false;
    }
  }
  void closeRequestsGiveUpARunningRefresh() {
    QFETCH(QString, request);
    QFETCH(int, state);
    QFETCH(bool, ends);
    QWidget mainWindow;  // hidden, like the main window during start-up
    QWidget disabledBefore;
    disabledBefore.setEnabled(false);
    std::atomic<int> flag{state};
    bool endedAtOnce = false;
    bool mainDisabledMeanwhile = false;
    {
      RefreshDialog dialog({}, flag, nullptr, kQuickPoll);
      QTimer::singleShot(0, &dialog, [&] {
        mainDisabledMeanwhile = !mainWindow.isEnabled() && !disabledBefore.isEnabled();
        if (request == "Esc") {
          QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (request == "close event") {
          QCloseEvent closeRequest;
          QApplication::sendEvent(&dialog, &closeRequest);
          QCOMPARE(closeRequest.isAccepted(), ends);
        } else if (request == "close()") {
          QCOMPARE(dialog.close(), ends);
        } else {
          dialog.reject();
        }
        endedAtOnce = !dialog.isVisible();
        // The installing ends on its own.
        if (dialog.isVisible()) flag.store(update::kRefreshDone, std::memory_order_release);
      });
      QVERIFY(execEndsWithin(dialog, kQuickPoll * 10));
      QCOMPARE(endedAtOnce, ends);
      QCOMPARE(dialog.result(), ends ? int(QDialog::Rejected) : int(QDialog::Accepted));
      QCOMPARE(flag.load(), ends ? update::kRefreshCancelled : update::kRefreshDone);
      QVERIFY(mainDisabledMeanwhile);
      QVERIFY(mainWindow.isEnabled());  // already on the way out, before destruction
    }
    QVERIFY(mainWindow.isEnabled());
    QVERIFY(!disabledBefore.isEnabled());
  }

  // The real worker on a package that comes 16 bytes every 5 ms: above the floor rate, it would
  // hold the dialog for days. Esc or the close button ends the wait; the worker's transfer stops,
  // so the main thread's next fetch with the same client is served; the old catalogue and
  // version stay exactly, with no temporary file.
  void givingUpADownloadAboveTheFloorKeepsTheOldCatalogue_data() {
    QTest::addColumn<QString>("request");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close button") << "close event";
  }
  void givingUpADownloadAboveTheFloorKeepsTheOldCatalogue() {
    QFETCH(QString, request);
    namespace testing = tomeferry::testing;
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkdir("data"));
    QVERIFY(QFile::copy(TOMEFERRY_TEST_DATA "/catalogue.mdb", programDir.filePath("data/db1.mdb")));
    const QByteArray versions("[\xC5\xE4\xD6\xC3]\r\n\xB0\xE6\xB1\xBE=4.0\r\n\xBF\xE2\xB0\xE6\xB1\xBE=14\r\n");
    {
      QFile ini(programDir.filePath("ini.ini"));
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write(versions);
    }
    const QByteArray oldCatalogue = tomeferry::test::fileBytes(programDir.filePath("data/db1.mdb"));
    const std::string package = "HDR" + std::string("aaaaaxxxx") +
                                tomeferry::test::fileBytes(TOMEFERRY_TEST_DATA "/catalogue-new.mdb").toStdString() + "aaaaaxxxx";
    testing::LoopbackServer server;
    const std::string page = "qwer4.0qwer qwerqwer qwer15qwer qwer" + server.url("/p.bin") + "qwer";
    server.serve("/notice.html", testing::Response::ok(page));
    testing::Response dripping = testing::Response::ok(package);
    dripping.chunkSize = 16;
    dripping.pause = std::chrono::milliseconds(5);
    server.serve("/p.bin", dripping);

    auto http = tomeferry::platform::makeCurlHttpClient(
        {.connectSeconds = 2, .stallSeconds = 5, .floorBytesPerSecond = 1024, .floorSeconds = 1});
    update::RefreshProgress progress;
    std::atomic<int> flag{update::kRefreshRunning};
    std::thread worker;
    std::string afterwards;
    {
      RefreshDialog dialog(
          [&] {
            // startRefreshWorker's work, on a thread the test can join.
            worker = std::thread([&] {
              const auto result = update::refreshCatalogue(*http, server.url("/notice.html"),
                                                           programDir.path().toStdString(), {}, &progress, &flag);
              update::endRefresh(
                  flag, result == update::RefreshResult::Installed ? update::kRefreshDone : update::kRefreshFailed);
            });
          },
          flag, &progress);
      // Asked once the package is well on its way, past a stretch of the floor.
      QTimer asker;
      QObject::connect(&asker, &QTimer::timeout, &dialog, [&] {
        if (progress.received.load() < 4096) return;
        asker.stop();
        if (request == "Esc") {
          QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
          QCloseEvent closeRequest;
          QApplication::sendEvent(&dialog, &closeRequest);
        }
      });
      asker.start(20);
      const bool ended = execEndsWithin(dialog, 15000);
      // What the start-up check does next, on the main thread: it waits only for the worker's
      // transfer to stop.
      afterwards = http->fetch(server.url("/notice.html"), 1 << 20);
      worker.join();
      QVERIFY(ended);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    QCOMPARE(afterwards, page);
    QCOMPARE(flag.load(), update::kRefreshCancelled);
    QVERIFY(progress.received.load() < package.size());
    QCOMPARE(tomeferry::test::fileBytes(programDir.filePath("data/db1.mdb")), oldCatalogue);
    QCOMPARE(tomeferry::test::fileBytes(programDir.filePath("ini.ini")), versions);
    QCOMPARE(QDir(programDir.filePath("data")).entryList(QDir::Files), QStringList{"db1.mdb"});
    QCOMPARE(QDir(programDir.path()).entryList(QDir::Files), QStringList{"ini.ini"});
  }

  void restoresWindowsWhenDestroyedUnfinished() {
    QWidget mainWindow;
    std::atomic<int> flag{update::kRefreshRunning};
    {
      RefreshDialog dialog({}, flag);
      QVERIFY(!mainWindow.isEnabled());
    }
    QVERIFY(mainWindow.isEnabled());
  }

  void centredWheneverShown() {
    std::atomic<int> flag{update::kRefreshRunning};
    RefreshDialog dialog({}, flag);
    dialog.move(50, 50);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect area = dialog.screen()->availableGeometry();
    QVERIFY2(centredOn(dialog.frameGeometry(), area),
             qPrintable(QStringLiteral("at %1,%2").arg(dialog.x()).arg(dialog.y())));
    dialog.move(3, 4);  // the user moves it away
    dialog.hide();
    dialog.show();
    QVERIFY(centredOn(dialog.frameGeometry(), area));
  }

  void frameIsCentredNotTheClientArea_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("clientAt");
    // A 380 x 90 frame: a 26-pixel title bar and 3-pixel borders around the 374 x 61 client.
    QTest::newRow("framed") << QRect(0, 0, 1024, 768) << QSize(374, 61) << QMargins(3, 26, 3, 3)
                            << QPoint(322 + 3, 339 + 26);
    QTest::newRow("frame not known yet") << QRect(0, 0, 1024, 768) << QSize(374, 61) << QMargins() << QPoint(325, 353);
    QTest::newRow("panel at the top") << QRect(0, 24, 1024, 744) << QSize(374, 61) << QMargins(3, 26, 3, 3)
                                      << QPoint(325, 24 + 327 + 26);
    QTest::newRow("second screen") << QRect(1024, 0, 800, 600) << QSize(200, 100) << QMargins(1, 20, 1, 1)
                                   << QPoint(1024 + 299 + 1, 239 + 20);
    // Twice the size on a 1024 x 768 screen: the title bar stays on the screen.
    QTest::newRow("larger than the screen")
        << QRect(0, 0, 512, 384) << QSize(654, 448) << QMargins(3, 26, 3, 3) << QPoint(3, 26);
  }
  void frameIsCentredNotTheClientArea() {
    QFETCH(QRect, area);
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, clientAt);
    QCOMPARE(tomeferry::ui::FrameCentring::clientPosition(area, client, frame), clientAt);
  }

  void progressFigures() {
    struct Case {
      std::uint64_t received;
      std::int64_t expected;
      int bar;
      const char* text;
    };
    const Case cases[] = {
        {0, update::RefreshProgress::kUnknownSize, -1, "0.0 MB"},
        {5 * 1048576 + 400000, update::RefreshProgress::kUnknownSize, -1, "5.4 MB"},
        {0, 0, -1, "0.0 MB"},  // an empty body announced: nothing to measure against
        {0, 200 * 1048576LL, 0, "0.0 MB"},
        {100 * 1048576, 200 * 1048576LL, 500, "100.0 MB"},
        {200 * 1048576 - 1, 200 * 1048576LL, 999, "200.0 MB"},
        {300, 200, 1000, "0.0 MB"},  // more than announced: full, never beyond
        {999 * 1048576 + 900000, 2048 * 1048576LL, 488, "999.9 MB"},
        {1100 * 1048576ULL, 2048 * 1048576LL, 537, "1.1 GB"},
        {1536 * 1048576ULL, 2048 * 1048576LL, 750, "1.5 GB"},
        {2048 * 1048576ULL, 2048 * 1048576LL, 1000, "2.0 GB"},
        {std::uint64_t{5} << 40, std::int64_t{10} << 40, 500, "5120.0 GB"},  // past 32 bits
    };
    for (const Case& c : cases) {
      QCOMPARE(RefreshDialog::barValue(c.received, c.expected), c.bar);
      QCOMPARE(RefreshDialog::megabytesText(c.received), QString::fromLatin1(c.text));
    }
  }

  // The label beside the bar shows every size a catalogue may have (up to 2 GiB) whole, in the
  // theme's font.
  void receivedLabelHoldsEverySizeUpTo2GiB() {
    std::atomic<int> flag{0};
    update::RefreshProgress progress;
    RefreshDialog dialog({}, flag, &progress);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("标签2"));
    QVERIFY(label != nullptr);
    QFont themeFont(QStringLiteral("WenQuanYi Micro Hei"));
    themeFont.setPixelSize(12);
    label->setFont(themeFont);
    const int room = label->contentsRect().width();
    for (std::uint64_t megabytes = 0; megabytes <= 2048; ++megabytes) {
      for (std::uint64_t part : {std::uint64_t{0}, std::uint64_t{1048575}}) {
        const QString text = RefreshDialog::megabytesText(megabytes * 1048576 + part);
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= room, qPrintable(text));
      }
    }
    QVERIFY(label->geometry().right() < dialog.width());
  }

  // The real worker downloads from a server that sends the package slowly; the bar under the
  // label shows the share received when the server announced the size, else a busy bar with
  // the megabytes beside it.
  void progressBarFollowsASlowDownload_data() {
    QTest::addColumn<bool>("announced");
    QTest::newRow("size announced") << true;
    QTest::newRow("size not announced") << false;
  }
  void progressBarFollowsASlowDownload() {
    QFETCH(bool, announced);
    namespace testing = tomeferry::testing;
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkdir("data"));
    QVERIFY(QFile::copy(TOMEFERRY_TEST_DATA "/catalogue.mdb", programDir.filePath("data/db1.mdb")));
    const QByteArray catalogue = tomeferry::test::fileBytes(TOMEFERRY_TEST_DATA "/catalogue-new.mdb");
    const std::string package = "HDR" + std::string("aaaaaxxxx") + catalogue.toStdString() + "aaaaaxxxx";

    testing::LoopbackServer server;
    server.serve("/notice.html",
                 testing::Response::ok("qwer4.0qwer qwerqwer qwer15qwer qwer" + server.url("/p.bin") + "qwer"));
    testing::Response slow = testing::Response::ok(package);
    slow.contentLength = announced;
    slow.chunkSize = 8192;
    slow.pause = std::chrono::milliseconds(60);  // about a second for the whole package
    server.serve("/p.bin", slow);

    auto http = tomeferry::platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 5});
    update::RefreshProgress progress;
    std::atomic<int> flag{update::kRefreshRunning};
    RefreshDialog dialog(
        [&] {
          update::startRefreshWorker(*http, server.url("/notice.html"), programDir.path().toStdString(), flag,
                                     &progress);
        },
        flag, &progress);  // the program's own period: the bar is seen full before the dialog goes
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("进度条1"));
    auto* megabytes = dialog.findChild<QLabel*>(QStringLiteral("标签2"));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("标签1"));
    QVERIFY(bar && megabytes && label);

    struct Sample {
      int maximum, value;
      QString text;
    };
    std::vector<Sample> samples;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (dialog.isVisible()) samples.push_back({bar->maximum(), bar->value(), megabytes->text()});
    });
    sampler.start(100);
    QVERIFY(execEndsWithin(dialog, 10000));
    QCOMPARE(flag.load(), update::kRefreshDone);
    QCOMPARE(tomeferry::test::fileBytes(programDir.filePath("data/db1.mdb")), catalogue);

    // In the 380 x 90 dialog, under the label, which keeps its place.
    QCOMPARE(dialog.size(), QSize(RefreshDialog::kClientWidth, RefreshDialog::kClientHeight));
    QCOMPARE(label->geometry(), QRect(112, 11, 200, 32));
    QVERIFY(dialog.rect().contains(bar->geometry()));
    QVERIFY(dialog.rect().contains(megabytes->geometry()));
    QVERIFY(bar->geometry().top() > label->geometry().bottom());
    QVERIFY(!bar->geometry().intersects(megabytes->geometry()));
    QVERIFY(bar->height() <= 8);
    QVERIFY(!bar->isTextVisible());
    QAccessibleInterface* barAccess = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(barAccess->role(), QAccessible::ProgressBar);
    QCOMPARE(barAccess->text(QAccessible::Name), QStringLiteral("书库下载进度"));

    const QRegularExpression figure(QStringLiteral("^\\d+\\.\\d MB$"));
    int midway = 0;
    int lastValue = -1;
    for (const Sample& s : samples) {
      if (announced) {
        if (s.maximum == 0) continue;  // nothing received yet: busy
        QCOMPARE(s.maximum, 1000);
        QVERIFY(s.value >= lastValue);  // never goes back
        lastValue = s.value;
        if (s.value > 0 && s.value < 1000) ++midway;
      } else {
        QCOMPARE(s.maximum, 0);  // busy all along
        if (!s.text.isEmpty()) ++midway;
      }
      if (!s.text.isEmpty()) QVERIFY2(figure.match(s.text).hasMatch(), qPrintable(s.text));
    }
    QVERIFY2(midway >= 2, qPrintable(QString::number(midway)));
    if (announced) QCOMPARE(lastValue, 1000);
    QCOMPARE(progress.received.load(), std::uint64_t(package.size()));
  }
};

TOMEFERRY_WINDOW_TEST(RefreshDialogTest)
#include "test_refresh_dialog.moc"
