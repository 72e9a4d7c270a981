/*
 * Takes a file's identity from one stat call: device, inode, size, and the modification and
 * status-change times to the nanosecond. A failed stat gives nullopt.
 */
#include "catalogue/file_identity.h"

#include <sys/stat.h>

namespace tomeferry::catalogue {

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
                      info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

}  // namespace tomeferry::catalogue
