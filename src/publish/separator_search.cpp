#include "publish/separator_search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "update/package_scanner.h"

namespace tomeferry::publish {

SeparatorSearch findSeparators(const std::string& path, std::size_t maxOffsets) {
  SeparatorSearch result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  // The file cut as a reader cuts a package: each piece that ends before the file does ends
  // at a separator, which lies right after the bytes of the pieces before it and their
  // separators.
  std::uint64_t bytesBefore = 0;
  update::PackageScanner scanner(
      [&](std::size_t, std::string_view bytes) {
        bytesBefore += bytes.size();
        return true;
      },
      [&](std::size_t) {
        if (result.offsets.size() < maxOffsets) result.offsets.push_back(bytesBefore);
        ++result.count;
        bytesBefore += update::kPackageSeparator.size();
        return true;
      });
  std::string buffer(1u << 20, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    scanner.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  result.readable = true;
  return result;
}

}  // namespace tomeferry::publish
