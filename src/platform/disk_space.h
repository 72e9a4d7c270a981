#pragma once
// Room left on the file system that holds a folder.
#include <cstdint>
#include <optional>
#include <string>

namespace tomeferry::platform {

struct DiskSpace {
  std::uint64_t available = 0;  // bytes an ordinary user may still write
  std::uint64_t total = 0;      // size of the file system
};

// Nothing when the folder's file system cannot be asked (a missing folder, say).
std::optional<DiskSpace> diskSpaceOf(const std::string& folder);

}  // namespace tomeferry::platform
