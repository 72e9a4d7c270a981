#include "app/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "catalogue/catalogue_file.h"
#include "platform/file_replace.h"
#include "update/version_file.h"

namespace tomeferry::app {
namespace {

constexpr const char* kFolderName = "tomeferry";

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Asked of the effective user, so that a read-only mount counts as unwritable for root too.
bool writable(const std::string& folder) { return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

// Creates `path` and its missing parents, private to the user as the XDG rules ask.
bool makeFolders(const std::string& path, std::string& problem) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = path.find('/', slash + 1);
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem = path + ": not a folder";
    return false;
  }
  return true;
}

// Why a replacement of `path` could not even begin, in the system's words where it has them.
std::string whyNotReplaceable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      return path + ": write-protected (no write permission for anyone)";
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      return path + ": " + std::strerror(errno);
    }
  }
  // The temporary file beside it could not be made.
  const std::string folder = platform::folderOf(path);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return folder + ": " + std::strerror(errno);
  }
  return path + ": cannot be replaced";
}

// Fills `out` with the bytes of `from` and puts it in place.
bool copyInto(const std::string& from, platform::ReplacementFile& out, const std::string& to, std::string& problem) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    problem = from + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  int error = 0;
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ok = false;
    }
    if (n <= 0) break;
    ok = out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    if (!ok) error = errno;
  }
  ::close(in);
  // A failed commit leaves no reliable error code; the file's state tells the cause.
  if (ok && !out.commit()) ok = false;
  if (!ok) problem = (error != 0 ? to + ": " + std::strerror(error) : whyNotReplaceable(to));
  return ok;
}

std::string programVersionIn(const std::string& folder) {
  return update::readRecordedVersion(folder, update::kProgramVersionKey);
}

// Called with the user's folder locked.
DataFolder fillUserFolder(const std::string& programDir, const std::string& userDir) {
  std::string problem;
  const std::string installedCatalogue = catalogue::catalogueFilePath(programDir);
  const std::string userCatalogue = catalogue::catalogueFilePath(userDir);
  const std::string installedVersions = update::versionFilePath(programDir);
  const std::string userVersions = update::versionFilePath(userDir);
  // The version file goes last: a copy cut short shows as one still to be made.
  const bool complete = exists(userCatalogue) && exists(userVersions);
  if (!complete || programVersionIn(userDir) != programVersionIn(programDir)) {
    // Left by a start that was killed while copying.
    platform::removeStaleReplacements(userCatalogue);
    platform::removeStaleReplacements(userVersions);
    // Both must be replaceable before either is replaced: a new catalogue beside the old
    // version file would pass for the refreshed catalogue of the old program.
    platform::ReplacementFile catalogueCopy(userCatalogue);
    platform::ReplacementFile versionsCopy(userVersions);
    if (!catalogueCopy.ok()) return {programDir, false, whyNotReplaceable(userCatalogue)};
    if (!versionsCopy.ok()) return {programDir, false, whyNotReplaceable(userVersions)};
    if (!copyInto(installedCatalogue, catalogueCopy, userCatalogue, problem) ||
        !copyInto(installedVersions, versionsCopy, userVersions, problem)) {
      return {programDir, false, problem};
    }
  }
  return {userDir, true, ""};
}

}  // namespace

const char* const kInstalledMarker = TOMEFERRY_INSTALLED_MARKER;

std::string userDataHome(const char* xdgDataHome, const char* home) {
  if (isAbsolute(xdgDataHome)) return xdgDataHome;
  if (isAbsolute(home)) return std::string(home) + "/.local/share";
  return "";
}

std::string currentHome() {
  const char* home = ::getenv("HOME");
  if (isAbsolute(home)) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      isAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return "";
}

bool isInstalledProgramFolder(const std::string& programDir) { return exists(programDir + "/" + kInstalledMarker); }

DataFolder chooseDataFolder(const std::string& programDir, const std::string& dataHome) {
  const std::string programData = programDir + "/data";
  if (!isInstalledProgramFolder(programDir) && writable(programDir) &&
      (!exists(programData) || writable(programData))) {
    return {programDir, true, ""};
  }
  const DataFolder installed{programDir, false, ""};
  auto readOnly = [&installed](std::string problem) {
    DataFolder folder = installed;
    folder.problem = std::move(problem);
    return folder;
  };
  if (dataHome.empty() || dataHome[0] != '/') return readOnly("no home folder");

  const std::string userDir = dataHome + "/" + kFolderName;
  std::string problem;
  if (!makeFolders(userDir + "/data", problem)) return readOnly(problem);

  // Starts at the same moment take turns: the later one finds the copy complete, and no start
  // tidies away a temporary file that another is still writing.
  const int lock = ::open(userDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) return readOnly(userDir + ": " + std::strerror(errno));
  while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  const DataFolder chosen = fillUserFolder(programDir, userDir);
  ::close(lock);
  return chosen;
}

}  // namespace tomeferry::app
