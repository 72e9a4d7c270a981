#include "publish/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace tomeferry::publish {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

}  // namespace

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

ProgressLine::ProgressLine(std::ostream& out, bool enabled, std::string label)
    : out_(out), enabled_(enabled), label_(std::move(label)), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::add(std::uint64_t bytes) {
  bytes_ += bytes;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  draw();
}

void ProgressLine::draw() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string bar(kBarWidth, ' ');
  char share[16] = "";
  if (total_ > 0) {
    const double done = std::min(1.0, static_cast<double>(bytes_) / static_cast<double>(total_));
    std::fill_n(bar.begin(), static_cast<std::size_t>(done * kBarWidth), '=');
    std::snprintf(share, sizeof share, "%3.0f%% ", done * 100);
  } else {
    // Without an announced length the bar runs round while the count grows.
    const int head = static_cast<int>(seconds * 10) % kBarWidth;
    for (int i = 0; i < 4; ++i) bar[static_cast<std::size_t>((head + i) % kBarWidth)] = '=';
  }
  char line[192];
  std::snprintf(line, sizeof line, "\r%s [%s] %s%.1f MB, %.1f MB/s ", label_.c_str(), bar.c_str(), share,
                static_cast<double>(bytes_) / 1e6, seconds > 0 ? static_cast<double>(bytes_) / 1e6 / seconds : 0.0);
  out_ << line << std::flush;
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!drawn_) return;
  out_ << "\r\033[K" << std::flush;
  drawn_ = false;
}

}  // namespace tomeferry::publish
