#include "update/package_scanner.h"

#include <algorithm>

namespace tomeferry::update {

PackageScanner::PackageScanner(BytesSink bytes, PieceEndSink pieceEnd)
    : bytes_(std::move(bytes)), pieceEnd_(std::move(pieceEnd)) {}

bool PackageScanner::handOn(std::string_view bytes) {
  if (bytes.empty() || stopped_) return !stopped_;
  pieceBytes_ += bytes.size();
  if (!bytes_(piece_, bytes)) stopped_ = true;
  return !stopped_;
}

bool PackageScanner::endPiece() {
  if (stopped_) return false;
  const std::size_t ended = piece_++;
  pieceBytes_ = 0;
  if (!pieceEnd_(ended)) stopped_ = true;
  return !stopped_;
}

// How many of the last bytes of `text` could be the first bytes of a separator that the next
// bytes complete: the longest ending of `text`, shorter than a separator, that begins one.
std::size_t PackageScanner::possibleStart(std::string_view text) {
  for (std::size_t k = std::min(text.size(), kPackageSeparator.size() - 1); k > 0; --k)
    if (text.substr(text.size() - k) == kPackageSeparator.substr(0, k)) return k;
  return 0;
}

bool PackageScanner::feed(std::string_view data) {
  if (stopped_ || finished_) return false;
  held_.append(data);
  const std::string_view text = held_;
  std::size_t start = 0;
  // Leftmost separators first, never overlapping, as a whole package is cut.
  for (std::size_t at = text.find(kPackageSeparator); at != std::string_view::npos;
       at = text.find(kPackageSeparator, start)) {
    if (!handOn(text.substr(start, at - start)) || !endPiece()) return false;
    start = at + kPackageSeparator.size();
  }
  const std::size_t keep = possibleStart(text.substr(start));
  if (!handOn(text.substr(start, text.size() - start - keep))) return false;
  held_.erase(0, held_.size() - keep);
  return true;
}

bool PackageScanner::finish() {
  if (stopped_ || finished_) return false;
  finished_ = true;
  if (!handOn(held_)) return false;
  held_.clear();
  if (pieceBytes_ > 0) return endPiece();
  return true;
}

}  // namespace tomeferry::update
