/*
 * Reads runs of consecutive pages with one pread each and can prefetch the following run on a
 * worker thread. read() makes a run current: with no thread it reads directly; with one, it first
 * waits for any outstanding background read, swaps buffers when that read began at the page asked
 * for, and otherwise reads itself. It then asks the thread for the run after the current one. The
 * mutex guards the asked, done, stop and next-run fields. The destructor sets stop and joins.
 */
#include "access/pages_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace tomeferry::access::mdb {

PagesAhead::PagesAhead(int file, std::size_t pageSize, std::uint32_t pageCount, std::uint32_t runPages, bool background,
                       std::uint32_t runsBeforeBackground)
    : file_(file),
      pageSize_(pageSize),
      pageCount_(pageCount),
      runPages_(runPages),
      current_(runPages * pageSize),
      background_(background),
      runsBeforeBackground_(runsBeforeBackground) {}

void PagesAhead::startBackground() {
  // Cleared first so a failed start is never retried; if allocation or thread creation throws,
  // thread_ stays unjoinable and every read stays direct.
  background_ = false;
  try {
    next_.resize(runPages_ * pageSize_);
    thread_ = std::thread([this] { work(); });
  } catch (const std::exception&) {
    // No thread or memory to be had: every run is read when it is needed.
  }
}

PagesAhead::~PagesAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::uint32_t PagesAhead::readInto(std::vector<unsigned char>& buffer, std::uint32_t page) const {
  if (page >= pageCount_) return 0;
  // Example: pageCount 10, runPages 4, page 8 reads 2 pages.
  const std::uint32_t count = std::min(runPages_, pageCount_ - page);
  const ssize_t read =
      pread(file_, buffer.data(), count * pageSize_, static_cast<off_t>(page) * static_cast<off_t>(pageSize_));
  // A trailing partial page is dropped: 2.5 pages' bytes count as 2.
  return read > 0 ? static_cast<std::uint32_t>(static_cast<std::size_t>(read) / pageSize_) : 0;
}

bool PagesAhead::read(std::uint32_t page) {
  if (background_) {
    if (runsBeforeBackground_ == 0)
      startBackground();
    else
      --runsBeforeBackground_;
  }
  if (!thread_.joinable()) {
    first_ = page;
    count_ = readInto(current_, page);
    return count_ > 0;
  }
  bool ready = false;
  {
    std::unique_lock lock(mutex_);
    // next_ belongs to the thread until done, so swapping before then would race with its pread.
    changed_.wait(lock, [this] { return !asked_ || done_; });
    // A prefetched run from another page, as after a jump, is discarded and read again directly.
    ready = asked_ && nextFirst_ == page && nextCount_ > 0;
    asked_ = false;
    if (ready) {
      std::swap(current_, next_);
      first_ = page;
      count_ = nextCount_;
    }
  }
  if (!ready) {
    first_ = page;
    count_ = readInto(current_, page);
  }
  if (count_ == 0) return false;
  // A table's next pages mostly follow: the run after this one is read meanwhile.
  const std::uint64_t after = static_cast<std::uint64_t>(first_) + count_;
  if (after < pageCount_) {
    {
      std::lock_guard lock(mutex_);
      asked_ = true;
      done_ = false;
      nextFirst_ = static_cast<std::uint32_t>(after);
    }
    changed_.notify_all();
  }
  return true;
}

void PagesAhead::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || (asked_ && !done_); });
    if (stop_) return;
    const std::uint32_t page = nextFirst_;
    lock.unlock();
    const std::uint32_t count = readInto(next_, page);
    lock.lock();
    nextCount_ = count;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace tomeferry::access::mdb
