#pragma once
// Runs of consecutive pages of a file, read with one pread each: one call in place of one a
// page. In the background, the run after the current one is read on a thread of its own while
// the caller works through the current one, so copying the file's bytes costs the caller
// nothing when a second processor is free.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace tomeferry::access::mdb {

class PagesAhead {
 public:
  // `file` is read, never closed; `pageCount` pages of `pageSize` bytes are read at most.
  // With `background`, runs are read on a thread from the `runsBeforeBackground`-th read on:
  // for a short table the thread would cost more than it saves.
  PagesAhead(int file, std::size_t pageSize, std::uint32_t pageCount, std::uint32_t runPages, bool background,
             std::uint32_t runsBeforeBackground = 0);
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

  // Makes the run from `page` on current: as many whole pages as the file gives there, up to
  // the run's length. False when not even `page` could be read whole.
  bool read(std::uint32_t page);

  // The current run: `count()` pages from page `first()` on (none before the first read).
  bool holds(std::uint32_t page) const { return page - first_ < count_; }
  const unsigned char* page(std::uint32_t page) const { return current_.data() + (page - first_) * pageSize_; }

 private:
  std::uint32_t readInto(std::vector<unsigned char>& buffer, std::uint32_t page) const;
  void startBackground();
  void work();

  const int file_;
  const std::size_t pageSize_;
  const std::uint32_t pageCount_;
  const std::uint32_t runPages_;
  std::vector<unsigned char> current_;
  std::uint32_t first_ = 0;
  std::uint32_t count_ = 0;
  bool background_;
  std::uint32_t runsBeforeBackground_;

  // The run read in the background: asked for by the caller, then done by the thread; its
  // buffer belongs to the thread from the asking until done.
  std::vector<unsigned char> next_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool done_ = false;
  bool stop_ = false;
  std::uint32_t nextFirst_ = 0;
  std::uint32_t nextCount_ = 0;
  std::thread thread_;
};

}  // namespace tomeferry::access::mdb
