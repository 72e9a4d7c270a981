#include "update/refresh_flag.h"

namespace tomeferry::update {

std::atomic<int>& refreshDoneFlag() {
  static std::atomic<int> flag{kRefreshRunning};
  return flag;
}

bool cancelRefresh(std::atomic<int>& flag) {
  int state = kRefreshRunning;
  if (flag.compare_exchange_strong(state, kRefreshCancelled, std::memory_order_acq_rel)) return true;
  return state != kRefreshInstalling;
}

bool beginInstalling(std::atomic<int>& flag) {
  int state = kRefreshRunning;
  return flag.compare_exchange_strong(state, kRefreshInstalling, std::memory_order_acq_rel);
}

void endRefresh(std::atomic<int>& flag, int outcome) {
  int state = flag.load(std::memory_order_acquire);
  // Only the worker leaves running or installing, so the loop ends at once unless the reader
  // cancels in between.
  while (state != kRefreshCancelled &&
         !flag.compare_exchange_weak(state, outcome, std::memory_order_release, std::memory_order_acquire)) {
  }
}

bool refreshEnded(int state) { return state == kRefreshDone || state == kRefreshFailed || state == kRefreshCancelled; }

}  // namespace tomeferry::update
