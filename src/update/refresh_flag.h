#pragma once
#include <atomic>

namespace tomeferry::update {

// The refresh's state, one atomic shared by the refresh worker and the refresh dialog. The
// worker moves it from running to installing before it touches the catalogue, and sets the
// outcome (release) when it ends; the reader gives up the wait by moving it from running to
// cancelled. Both moves start from running, so exactly one of them wins: a cancel that comes
// once installing has begun is refused and the installation finishes whole.
inline constexpr int kRefreshRunning = 0;
inline constexpr int kRefreshDone = 1;
inline constexpr int kRefreshFailed = 2;      // the old catalogue and version were kept
inline constexpr int kRefreshInstalling = 3;  // the new catalogue is being put in place
inline constexpr int kRefreshCancelled = 4;   // given up by the reader; the old ones are kept

std::atomic<int>& refreshDoneFlag();

// The reader gives up the wait. True when the refresh was still running (the worker then stops
// without installing) or had ended already; false while it is installing.
bool cancelRefresh(std::atomic<int>& flag);

// The worker is about to install the new catalogue. False when the reader gave up first.
bool beginInstalling(std::atomic<int>& flag);

// The worker ends with `outcome` (kRefreshDone or kRefreshFailed); a cancelled refresh stays so.
void endRefresh(std::atomic<int>& flag, int outcome);

// Whether `state` is one that the wait may end on.
bool refreshEnded(int state);

}  // namespace tomeferry::update
