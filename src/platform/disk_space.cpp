#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace tomeferry::platform {

std::optional<DiskSpace> diskSpaceOf(const std::string& folder) {
  struct statvfs fs {};
  int result;
  do {
    result = ::statvfs(folder.c_str(), &fs);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  // The blocks kept for root are not counted: the program may run as root, the system may not
  // run out for it.
  return DiskSpace{static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize,
                   static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize};
}

}  // namespace tomeferry::platform
