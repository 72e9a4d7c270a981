#pragma once
// The catalogue's index read at start-up beside the program's other work.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tomeferry::catalogue {

// Reads the index of the catalogue at `path` (currentIndex) on a thread of its own while the
// program goes on starting: the first listing finds it read, or waits for that read to end,
// and is still the one read of the file. The maps from title and author are made next on that
// thread, once mapsMayFollow() was called (after the window is shown: making them would take a
// processor from showing it); a search before then makes them itself. Waits for the thread
// when destroyed; maps not begun by then are left unmade.
class IndexReadAhead {
 public:
  explicit IndexReadAhead(std::string path);
  ~IndexReadAhead();
  IndexReadAhead(const IndexReadAhead&) = delete;
  IndexReadAhead& operator=(const IndexReadAhead&) = delete;

  void mapsMayFollow();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool mapsMayFollow_ = false;
  bool ending_ = false;
  std::thread thread_;  // last: started once what it uses is made
};

}  // namespace tomeferry::catalogue
