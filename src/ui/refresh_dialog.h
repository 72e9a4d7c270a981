#pragma once
// The small window that asks the user to wait while the catalogue is replaced. It goes away on
// its own once the refresh worker has ended; Esc or its close button gives the refresh up
// (a package that trickles in just above the floor rate would otherwise hold it for days),
// except while the new catalogue is already being put in place.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/refresh_progress.h"

class QLabel;
class QProgressBar;
class QSessionManager;
class QTimer;

namespace tomeferry::ui {

class Announcer;
class FrameCentring;

class RefreshDialog final : public QDialog {
  Q_OBJECT

 public:
  // Client area of a 380 x 90 dialog frame with a caption bar: the label at 112, 11, 200 x 32
  // must stay whole inside it.
  static constexpr int kClientWidth = 374;
  static constexpr int kClientHeight = 61;
  static constexpr int kPollMilliseconds = 2000;
  // How often the download's progress is shown again.
  static constexpr int kProgressMilliseconds = 250;

  // The wait text, GBK.
  static std::string waitText();

  // `startWorker` runs once, at the end of construction, before the dialog is shown; it is
  // expected to start the work on a thread of its own and return at once. The dialog looks at
  // `doneFlag`, the refresh's state (refresh_flag.h), on its timer: done or failed ends the
  // dialog with Accepted. A close request (Esc, the close button, reject()) cancels a running
  // refresh through `doneFlag` and ends the dialog with Rejected at once; it is refused while
  // the refresh is installing. It shows `progress`, when given, under its label: the share of
  // the package received when the server announced its size, else a busy bar; beside it the
  // megabytes received.
  // `pollMilliseconds`: the timer's period (tests wait less).
  RefreshDialog(const std::function<void()>& startWorker, std::atomic<int>& doneFlag,
                const update::RefreshProgress* progress = nullptr, int pollMilliseconds = kPollMilliseconds);

  // "12.3 MB" for the bytes received so far; "1.5 GB" from 1000 MB on, so that the label beside
  // the bar holds every size up to the largest catalogue.
  static QString megabytesText(std::uint64_t bytes);
  // What a screen reader is told of the download: "已下载 40%，12.3 MB", or without a known size
  // "已下载 12.3 MB".
  static QString progressAnnouncement(std::uint64_t received, int barValue);
  // A screen reader hears the progress at each tenth of the package, and every so often when
  // the size is not known or the tenths come slowly.
  static constexpr int kAnnounceMilliseconds = 10000;
  // The bar's value in thousandths of `expected`, or -1 for a busy bar (size not known).
  static int barValue(std::uint64_t received, std::int64_t expected);
  ~RefreshDialog() override;

  // Esc: gives the refresh up, as the close button does.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void pollFlag();
  void finish(int result);
  void giveUp();
  void disableOtherWindows();
  void restoreOtherWindows();
  void refuseSessionEnd(QSessionManager& manager);
  void showProgress();
  void announceProgress(std::uint64_t received, int value);

  std::atomic<int>& doneFlag_;
  const update::RefreshProgress* progress_;
  QLabel* label_;
  QProgressBar* bar_;
  QLabel* received_;
  QTimer* timer_;
  QTimer* progressTimer_;
  FrameCentring* centring_;
  Announcer* announcer_;
  // The tenth of the package last announced (-1: none yet), the bytes then, and since when.
  int announcedTenth_ = -1;
  std::uint64_t announcedBytes_ = 0;
  QElapsedTimer sinceAnnounced_;
  bool finishing_ = false;
  // Top-level windows disabled for the modal wait, with whether each was enabled before.
  std::vector<std::pair<QPointer<QWidget>, bool>> disabled_;
};

}  // namespace tomeferry::ui
