#include "platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace tomeferry::platform {

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Without this the rename itself may be lost in a crash even though the data was flushed.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The file a chain of symbolic links at `path` ends at, so that a link is replaced at its target
// and stays a link; `path` itself when it is no link or does not exist. "" for a loop.
std::string finalTarget(std::string path) {
  constexpr int kMaxLinks = 40;  // as the kernel allows when it resolves a path
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(n));
    path = target.front() == '/' ? target : folderOf(path) + "/" + target;
  }
  return {};
}

// A file that nobody may write to is write-protected, like a file with the read-only attribute
// on Windows, and is never replaced. The bits are looked at directly because root, who may
// open any file, must still respect them; an ordinary user also needs write access to it.
bool isWriteProtected(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;  // a new file
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// The new file takes over the old one's owner and permissions, so a replacement never changes
// who may read or write it; a first file gets the usual permissions.
void takeOverOwnerAndMode(int fd, const std::string& old) {
  struct stat st {};
  if (::stat(old.c_str(), &st) != 0) {
    ::fchmod(fd, 0644);
    return;
  }
  // Changing the owner clears set-id bits, so the mode comes after.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Only root may give a file away; others may still keep its group if they belong to it.
    [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  }
  ::fchmod(fd, st.st_mode & 07777);
}

bool isTemporaryNameOf(const std::string& name, const std::string& destinationName) {
  const std::string prefix = destinationName + std::string(kReplacementSuffix);
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string destination) : destination_(std::move(destination)) {
  std::error_code ec;
  std::filesystem::create_directories(folderOf(destination_), ec);
  target_ = finalTarget(destination_);
  if (target_.empty() || isWriteProtected(target_)) return;
  std::string pattern = target_ + std::string(kReplacementSuffix) + "XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return;
  tempPath_ = pattern;
  // A running writer holds this lock, so the clean-up of a later process never takes its file.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

bool ReplacementFile::write(std::string_view bytes) {
  if (!ok()) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::size_t>(n);
  }
  return true;
}

bool ReplacementFile::commit() {
  if (!ok() || committed_) return false;
  // The file may have been protected while the new one was being written.
  if (isWriteProtected(target_)) {
    abandon();
    return false;
  }
  takeOverOwnerAndMode(fd_, target_);
  const bool flushed = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!flushed || !closed || ::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    abandon();
    return false;
  }
  committed_ = true;
  syncFolder(folderOf(target_));
  return true;
}

void ReplacementFile::abandon() {
  failed_ = true;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool replaceFile(const std::string& destination, std::string_view bytes) {
  ReplacementFile file(destination);
  return file.write(bytes) && file.commit();
}

int removeStaleReplacements(const std::string& destination) {
  // A link's temporary files lie beside its target.
  const std::string target = finalTarget(destination);
  if (target.empty()) return 0;
  const std::string folder = folderOf(target);
  const std::string destinationName = nameOf(target);
  std::vector<std::string> stale;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (isTemporaryNameOf(entry->d_name, destinationName)) stale.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const auto& name : stale) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Only regular files nobody is still writing.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  return removed;
}

}  // namespace tomeferry::platform
