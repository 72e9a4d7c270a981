/*
 * Makes the wait for a catalogue refresh modal by disabling every other top-level window. It then
 * polls the shared done flag on one timer and, when progress counters are given, redraws the bar
 * and tells a screen reader on a faster one. The worker, started last in the constructor, only
 * writes the flag and the counters, and the dialog reads them on its timers. finish() is the one
 * exit and acts only on its first call. It stops both timers, re-enables the windows it disabled
 * and calls done(), whether it was reached from the poll or from a give-up.
 */
#include "ui/refresh_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSessionManager>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "platform/text_encoding.h"
#include "ui/announcer.h"
#include "ui/blank_window_title.h"
#include "ui/frame_centring.h"
#include "ui/gbk_text.h"
#include "update/refresh_flag.h"

namespace tomeferry::ui {

// Converted from UTF-8 so that the wait text is GBK like the program's other texts; the
// constructor turns it back with fromGbk.
std::string RefreshDialog::waitText() { return platform::utf8ToGbk("正在更新书库,请稍候..........."); }

QString RefreshDialog::megabytesText(std::uint64_t bytes) {
  const double megabytes = static_cast<double>(bytes) / (1024.0 * 1024.0);
  // Below 999.95 one decimal cannot round up to 1000.0. 12,900,000 bytes is 12.30 MB and shows as
  // "12.3 MB", while 999.95 MB already shows as "1.0 GB".
  if (megabytes < 999.95) return QStringLiteral("%1 MB").arg(megabytes, 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(megabytes / 1024.0, 0, 'f', 1);
}

QString RefreshDialog::progressAnnouncement(std::uint64_t received, int barValue) {
  if (barValue < 0) return QStringLiteral("已下载 %1").arg(megabytesText(received));
  // barValue is in thousandths, so dividing by 10 gives whole percent: 437 becomes 43%.
  return QStringLiteral("已下载 %1%，%2").arg(barValue / 10).arg(megabytesText(received));
}

int RefreshDialog::barValue(std::uint64_t received, std::int64_t expected) {
  // A size of zero or below means unknown, and the bar is busy.
  if (expected <= 0) return -1;
  const auto total = static_cast<std::uint64_t>(expected);
  // Bytes beyond the announced size still give a full bar, never more. Below it, 5 MB of 20 MB
  // gives 250.
  if (received >= total) return 1000;
  // received < total <= 2^63, so the product cannot overflow in long double.
  return static_cast<int>(static_cast<long double>(received) * 1000 / total);
}

RefreshDialog::RefreshDialog(const std::function<void()>& startWorker, std::atomic<int>& doneFlag,
                             const update::RefreshProgress* progress, int pollMilliseconds)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      doneFlag_(doneFlag),
      progress_(progress),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      received_(new QLabel(this)),
      timer_(new QTimer(this)),
      progressTimer_(new QTimer(this)),
      centring_(new FrameCentring(this)),
      announcer_(new Announcer(this)) {
  setWindowTitle(QString());
  setFixedSize(kClientWidth, kClientHeight);
  setSizeGripEnabled(false);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  label_->setObjectName(QStringLiteral("标签1"));
  label_->setGeometry(112, 11, 200, 32);
  label_->setTextFormat(Qt::PlainText);
  label_->setText(fromGbk(waitText()));
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->setFrameShape(QFrame::NoFrame);
  QPalette labelPalette = label_->palette();
  labelPalette.setColor(QPalette::WindowText, Qt::black);
  label_->setPalette(labelPalette);
  // A screen reader names the dialog by its message when the dialog comes up.
  setAccessibleName(label_->text());
  setAccessibleDescription(QStringLiteral("书库更新完成后，此窗口自行关闭；按 Esc 放弃更新"));

  // A thin bar under the label, the megabytes received beside it.
  bar_->setObjectName(QStringLiteral("进度条1"));
  bar_->setGeometry(112, 46, 200, 6);
  bar_->setTextVisible(false);
  // The bar starts busy until showProgress learns a size.
  bar_->setRange(0, 0);
  bar_->setAccessibleName(QStringLiteral("书库下载进度"));
  received_->setObjectName(QStringLiteral("标签2"));
  received_->setGeometry(318, 39, 52, 20);
  received_->setTextFormat(Qt::PlainText);
  received_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  received_->setPalette(labelPalette);
  received_->setAccessibleDescription(QStringLiteral("已下载"));
  // Without progress counters, the bar and the byte count stay hidden and showProgress returns at
  // once.
  bar_->setVisible(progress_ != nullptr);
  received_->setVisible(progress_ != nullptr);

  timer_->setObjectName(QStringLiteral("时钟1"));
  // A coarse timer may fire up to 5% early; the notice is to stay a full period.
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(pollMilliseconds);
  connect(timer_, &QTimer::timeout, this, &RefreshDialog::pollFlag);
  progressTimer_->setObjectName(QStringLiteral("时钟2"));
  progressTimer_->setInterval(kProgressMilliseconds);
  connect(progressTimer_, &QTimer::timeout, this, &RefreshDialog::showProgress);

#if QT_CONFIG(sessionmanager)
  // While the dialog lives, a session end is refused (see refuseSessionEnd).
  connect(qApp, &QGuiApplication::commitDataRequest, this, &RefreshDialog::refuseSessionEnd, Qt::DirectConnection);
#endif

  // Done before the timers and the worker start, so the other windows are already disabled when
  // the first result can arrive.
  disableOtherWindows();
  // The timer starts with the dialog, so the first look at the flag comes a full period after
  // creation however quickly the worker finishes: the user always sees the notice.
  timer_->start();
  if (progress_) progressTimer_->start();
  // Runs last, once both timers run; an empty function is skipped.
  if (startWorker) startWorker();
}

// After finish the list is empty and this changes nothing; otherwise it re-enables the windows
// when the dialog is destroyed still waiting.
RefreshDialog::~RefreshDialog() { restoreOtherWindows(); }

void RefreshDialog::reject() { giveUp(); }

void RefreshDialog::closeEvent(QCloseEvent* event) {
  // A close first tries to give up. If that is refused while installing, finishing_ stays false
  // and the close is ignored, so the window stays.
  if (!finishing_) giveUp();
  if (finishing_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void RefreshDialog::giveUp() {
  // Refused while the new catalogue is being put in place: that ends on its own, soon.
  if (update::cancelRefresh(doneFlag_)) finish(QDialog::Rejected);
}

void RefreshDialog::showEvent(QShowEvent* event) {
  // Show events that come from the window system skip this. Shows that Qt makes blank the native
  // title again and draw the progress at once, without waiting 250 ms.
  if (!event->spontaneous()) {
    // The frame is centred at every show (FrameCentring), also after the user has moved it away.
    blankNativeWindowTitle(this);
    showProgress();
  }
  QDialog::showEvent(event);
}

void RefreshDialog::pollFlag() {
  // Acquire load: whatever the worker wrote before a release store to the flag is seen once the
  // flag reads as ended.
  if (update::refreshEnded(doneFlag_.load(std::memory_order_acquire))) finish(QDialog::Accepted);
}

void RefreshDialog::showProgress() {
  if (!progress_) return;
  // Relaxed loads suffice because the counters are only displayed.
  const std::uint64_t received = progress_->received.load(std::memory_order_relaxed);
  const int value = barValue(received, progress_->expected.load(std::memory_order_relaxed));
  if (value < 0) {
    bar_->setRange(0, 0);
  } else {
    bar_->setRange(0, 1000);
    bar_->setValue(value);
  }
  // Nothing shows beside the bar until the first byte arrives.
  received_->setText(received > 0 ? megabytesText(received) : QString());
  announceProgress(received, value);
}

void RefreshDialog::announceProgress(std::uint64_t received, int value) {
  // Silent before any byte, and when no byte has come since the last announcement.
  if (received == 0 || received == announcedBytes_) return;
  // 437 thousandths is tenth 4. An unknown size gives -1, which can never exceed announcedTenth_,
  // so only the 10 s rule applies then.
  const int tenth = value < 0 ? -1 : value / 100;
  const bool first = announcedBytes_ == 0;
  const bool nextTenth = tenth > announcedTenth_;
  // After tenth 4 was announced, another call at tenth 4 stays silent until 10 s have passed,
  // while reaching tenth 5 speaks at once.
  if (!first && !nextTenth && sinceAnnounced_.elapsed() < kAnnounceMilliseconds) return;
  // Keeps the highest tenth reached, so a later call with an unknown size cannot lower it.
  announcedTenth_ = std::max(announcedTenth_, tenth);
  announcedBytes_ = received;
  sinceAnnounced_.start();
  announcer_->announce(progressAnnouncement(received, value));
}

void RefreshDialog::finish(int result) {
  // The poll and a give-up may both get here; only the first call acts.
  if (finishing_) return;
  finishing_ = true;
  timer_->stop();
  progressTimer_->stop();
  // The other windows are re-enabled before done() closes the dialog.
  restoreOtherWindows();
  done(result);
}

void RefreshDialog::disableOtherWindows() {
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* window : windows) {
    // The desktop widget is skipped. Each window's prior state is kept, so a window that was
    // already disabled stays disabled afterwards.
    if (window == this || window->windowType() == Qt::Desktop) continue;
    disabled_.emplace_back(window, window->isEnabled());
    window->setEnabled(false);
  }
}

void RefreshDialog::restoreOtherWindows() {
  for (auto& [window, wasEnabled] : disabled_) {
    // A window destroyed meanwhile leaves its QPointer null and is skipped.
    if (window) window->setEnabled(wasEnabled);
  }
  // Cleared so that a second call, from finish and then the destructor, changes nothing.
  disabled_.clear();
}

void RefreshDialog::refuseSessionEnd(QSessionManager& manager) {
#if QT_CONFIG(sessionmanager)
  // Only an interactive request can be cancelled: cancel asks the session manager to stop the
  // session end, and release hands the interaction back.
  if (manager.allowsInteraction()) {
    manager.cancel();
    manager.release();
  }
#else
  Q_UNUSED(manager);
#endif
}

}  // namespace tomeferry::ui
