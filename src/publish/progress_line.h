#pragma once
// A long step's progress on one terminal line, redrawn in place; silent when the error stream
// is not a terminal, so logs and pipes get no carriage returns.
#include <chrono>
#include <cstdint>
#include <string>

namespace tomeferry::publish {

// Rows read between two reports of a catalogue read's progress, less one (a mask).
inline constexpr std::size_t kRowsPerProgress = 4095;

class ProgressLine {
 public:
  enum class Unit { Bytes, Books };

  // Draws on the terminal that the error stream is when the line is made, if `enabled` and
  // it is one. The line keeps a handle of its own on it: while the library's messages are
  // quieted the error stream goes elsewhere, the line does not.
  ProgressLine(bool enabled, std::string label, Unit unit = Unit::Bytes);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The whole amount, when known; -1 leaves the bar running round.
  void setTotal(std::int64_t total) { total_ = total; }
  void add(std::uint64_t amount);
  // Sets the amount done so far.
  void reach(std::uint64_t amount);
  // Clears the line.
  void finish();

 private:
  void draw();
  void write(const std::string& text);

  int terminal_ = -1;  // -1: drawing nothing
  bool drawn_ = false;
  std::string label_;
  Unit unit_;
  std::uint64_t done_ = 0;
  std::int64_t total_ = -1;
  std::chrono::steady_clock::time_point start_, nextDraw_;
};

// True when file descriptor `fd` is a terminal.
bool isTerminal(int fd);

}  // namespace tomeferry::publish
