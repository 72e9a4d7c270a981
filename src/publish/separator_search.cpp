#include "publish/separator_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "update/package_splitter.h"

namespace tomeferry::publish {

SeparatorSearch findSeparators(const std::string& path, std::size_t maxOffsets) {
  SeparatorSearch result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  constexpr std::string_view separator = update::kPackageSeparator;
  // A separator may straddle two reads: the last bytes of one read are kept for the next.
  constexpr std::size_t kKeep = separator.size() - 1;
  std::string buffer(kKeep + (1u << 20), '\0');
  std::size_t held = 0;
  std::uint64_t bufferStart = 0;  // file offset of buffer[0]
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    const std::size_t filled = held + static_cast<std::size_t>(n);
    const std::string_view data(buffer.data(), filled);
    for (std::size_t at = data.find(separator); at != std::string_view::npos; at = data.find(separator, at + separator.size())) {
      ++result.count;
      if (result.offsets.size() < maxOffsets) result.offsets.push_back(bufferStart + at);
    }
    held = std::min(kKeep, filled);
    // The kept tail is shorter than a separator, so no separator is counted twice.
    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - held), buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
    bufferStart += filled - held;
  }
  ::close(fd);
  result.readable = true;
  return result;
}

}  // namespace tomeferry::publish
