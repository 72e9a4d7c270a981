#pragma once
// How far the download of the catalogue package has come. The refresh worker publishes it as
// bytes arrive; the refresh dialog's timer reads it a few times a second. Neither side waits
// for the other, and the figures are only shown, so no ordering beyond each value is needed.
#include <atomic>
#include <cstdint>

namespace tomeferry::update {

struct RefreshProgress {
  static constexpr std::int64_t kUnknownSize = -1;

  // Bytes of the package received so far.
  std::atomic<std::uint64_t> received{0};
  // The package's size as the server announced it, or kUnknownSize.
  std::atomic<std::int64_t> expected{kUnknownSize};
};

// The progress of this run's refresh, beside the refresh-done flag.
inline RefreshProgress& refreshProgress() {
  static RefreshProgress progress;
  return progress;
}

}  // namespace tomeferry::update
