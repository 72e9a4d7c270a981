/*
 * Draws one progress line on a private copy of the error stream's terminal. It redraws at most
 * every 100 ms, except when the total is reached. add and reach record the amount, and draw builds
 * the bar, the share and the amount from it. finish erases the line, and the destructor finishes
 * and closes the copy.
 */
#include "publish/progress_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace tomeferry::publish {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

// Puts a comma every three digits from the right. For example, 1234567 gives "1,234,567": commas
// go before positions 1 and 4, where 6 and 3 digits remain.
std::string withThousands(std::uint64_t n) {
  const std::string plain = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) text += ',';
    text += plain[i];
  }
  return text;
}

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

ProgressLine::ProgressLine(bool enabled, std::string label, Unit unit)
    : label_(std::move(label)), unit_(unit), start_(std::chrono::steady_clock::now()), nextDraw_(start_) {
  // The copy sits at descriptor 3 or above and closes on exec, so redirecting descriptor 2 later
  // leaves drawing on the terminal.
  if (enabled && isTerminal(STDERR_FILENO)) terminal_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

ProgressLine::~ProgressLine() {
  finish();
  if (terminal_ >= 0) ::close(terminal_);
}

void ProgressLine::add(std::uint64_t amount) { reach(done_ + amount); }

void ProgressLine::reach(std::uint64_t amount) {
  done_ = amount;
  if (terminal_ < 0) return;
  // The first call draws at once, so that even a short step shows what it does.
  const auto now = std::chrono::steady_clock::now();
  // Reaching the total forces a draw, so the line ends at 100% even within the 100 ms.
  const bool complete = total_ > 0 && amount >= static_cast<std::uint64_t>(total_);
  if (now < nextDraw_ && !complete) return;
  nextDraw_ = now + kRedrawEvery;
  draw();
}

void ProgressLine::draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(kBarWidth, ' ');
  char share[16] = "";
  if (total_ > 0) {
    const double done = std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
    // 50 done of 200 gives 0.25, so 6 of the 24 cells are filled and the share reads " 25% ". An
    // amount past the total is capped at 100%.
    std::fill_n(bar.begin(), static_cast<std::size_t>(done * kBarWidth), '=');
    std::snprintf(share, sizeof share, "%3.0f%% ", done * 100);
  } else {
    // Without a known total the bar runs round while the count grows.
    const int head = static_cast<int>(seconds * 10) % kBarWidth;
    for (int i = 0; i < 4; ++i) bar[static_cast<std::size_t>((head + i) % kBarWidth)] = '=';
  }
  char amount[64];
  if (unit_ == Unit::Bytes)
    std::snprintf(amount, sizeof amount, "%.1f MB, %.1f MB/s", static_cast<double>(done_) / 1e6,
                  seconds > 0 ? static_cast<double>(done_) / 1e6 / seconds : 0.0);
  else
    std::snprintf(amount, sizeof amount, "%s books", withThousands(done_).c_str());
  // The carriage return draws over the previous text on the same line.
  write("\r" + label_ + " [" + bar + "] " + share + amount + " ");
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!drawn_) return;
  // Erases from the start to the end of the line, leaving the cursor where the next output begins.
  write("\r\033[K");
  drawn_ = false;
}

void ProgressLine::write(const std::string& text) {
  // Retries after a signal; any other error, or a zero-byte write, gives up silently.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = ::write(terminal_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace tomeferry::publish
