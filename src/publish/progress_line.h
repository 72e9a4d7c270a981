#pragma once
// A download's progress on one terminal line, redrawn in place; silent when the stream is not
// a terminal, so logs and pipes get no carriage returns.
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace tomeferry::publish {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, bool enabled, std::string label);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The whole length, when the server announced one; -1 leaves the bar running round.
  void setTotal(std::int64_t total) { total_ = total; }
  void add(std::uint64_t bytes);
  // Clears the line.
  void finish();

 private:
  void draw();

  std::ostream& out_;
  bool enabled_;
  bool drawn_ = false;
  std::string label_;
  std::uint64_t bytes_ = 0;
  std::int64_t total_ = -1;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

// True when file descriptor `fd` is a terminal.
bool isTerminal(int fd);

}  // namespace tomeferry::publish
