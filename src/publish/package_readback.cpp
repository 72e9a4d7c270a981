/*
 * Streams a written package through the refresh's PackageScanner in chunks of up to 1 MiB and
 * checks that piece 1 equals a catalogue file byte for byte. The piece callback reads the same
 * number of bytes from the catalogue and compares them. The end-of-piece callback marks piece 1
 * done and stops the scan. The verdict is then chosen from the shared flags in a fixed order:
 * differs, then missing, then catalogue longer.
 */
#include "publish/package_readback.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/package_scanner.h"

namespace tomeferry::publish {
namespace {

// Owns a read-only descriptor and closes it on destruction; a failed open leaves ok() false.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Up to `size` bytes; 0 at the end, -1 on failure.
  ssize_t read(char* data, std::size_t size) {
    // A read interrupted by a signal is retried, so callers see only data, the end, or a real
    // failure.
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_;
};

}  // namespace

PackageReadback readBackPackage(const std::string& packagePath, const std::string& cataloguePath,
                                const std::function<void(std::uint64_t)>& read) {
  PackageReadback result;
  FileReader package(packagePath), catalogue(cataloguePath);
  if (!package.ok() || !catalogue.ok()) {
    result.problem = "cannot be read back";
    return result;
  }
  std::string expected;
  bool differs = false;
  bool pieceEnded = false;
  update::PackageScanner scanner(
      [&](std::size_t piece, std::string_view bytes) {
        if (piece != update::PackageScanner::kCataloguePiece) return true;
        // Compare with the same number of catalogue bytes.
        while (!bytes.empty()) {
          // catalogue.read may return fewer bytes than asked, so only n bytes are compared and the
          // loop asks again for the rest. For example, a 10-byte chunk met by a 6-byte read
          // compares 6, then the remaining 4. A catalogue already at its end (0) or a failing read
          // (-1) counts as a difference.
          expected.resize(bytes.size());
          const ssize_t n = catalogue.read(expected.data(), bytes.size());
          if (n <= 0 || std::memcmp(expected.data(), bytes.data(), static_cast<std::size_t>(n)) != 0) {
            differs = true;
            return false;
          }
          result.catalogueBytes += static_cast<std::uint64_t>(n);
          bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
      },
      [&](std::size_t piece) {
        // Returning false ends the scan right after piece 1, so the rest of the package is never
        // compared.
        if (piece != update::PackageScanner::kCataloguePiece) return true;
        pieceEnded = true;
        return false;
      });
  std::string buffer(1u << 20, '\0');
  for (;;) {
    const ssize_t n = package.read(buffer.data(), buffer.size());
    if (n < 0) {
      result.problem = "cannot be read back";
      return result;
    }
    // The listener hears each chunk's size, including the final 0.
    if (read) read(static_cast<std::uint64_t>(n));
    if (n == 0 || !scanner.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  // finish lets a piece 1 that runs to the package's end still be closed and marked ended.
  if (!scanner.stopped()) scanner.finish();
  char extra;
  if (differs) {
    result.problem = "piece 1 differs from the catalogue at byte " + std::to_string(result.catalogueBytes);
  } else if (!pieceEnded) {
    result.problem = "piece 1 is missing";
  } else if (catalogue.read(&extra, 1) != 0) {
    result.problem =
        "piece 1 ends after " + std::to_string(result.catalogueBytes) + " bytes, before the catalogue does";
  } else {
    result.matches = true;
  }
  return result;
}

}  // namespace tomeferry::publish
