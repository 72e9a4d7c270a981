#pragma once
// What tells one state of a file from another without reading it: a file replaced (another
// inode, also of the same size and time) or written in place (another size or time) differs.
#include <sys/types.h>
#include <optional>
#include <string>

namespace tomeferry::catalogue {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  // Every write, permission change or time set by hand moves it, and nobody can set it back.
  long long changedSeconds = 0;
  long changedNanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` as it is now (links followed); nullopt when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);

}  // namespace tomeferry::catalogue
