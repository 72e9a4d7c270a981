#include "update/version_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/file_replace.h"
#include "platform/profile_file.h"

namespace tomeferry::update {
namespace {
const char* const kSection = "\xC5\xE4\xD6\xC3";  // "配置" (GBK)
}  // namespace

const char* const kProgramVersionKey = "\xB0\xE6\xB1\xBE";            // "版本" (GBK)
const char* const kCatalogueVersionKey = "\xBF\xE2\xB0\xE6\xB1\xBE";  // "库版本" (GBK)

std::string versionFilePath(const std::string& programDir) { return programDir + "/ini.ini"; }

std::string readRecordedVersion(const std::string& programDir, const std::string& key) {
  return platform::readProfileString(versionFilePath(programDir), kSection, key);
}

bool writeRecordedVersion(const std::string& programDir, const std::string& key, const std::string& value) {
  return platform::writeProfileString(versionFilePath(programDir), kSection, key, value);
}

bool versionFileWritable(const std::string& programDir) {
  const std::string path = versionFilePath(programDir);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // Its other lines are kept, so it must be read first.
    if (!S_ISREG(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
  }
  // Tried as the write itself does it; the trial file goes with the object.
  return platform::ReplacementFile(path).ok();
}

bool versionsDiffer(const std::string& noticeField, const std::string& recorded) {
  // Texts end at their first zero byte, as they would in a C string.
  const std::size_t a = std::strlen(noticeField.c_str());
  const std::size_t b = std::strlen(recorded.c_str());
  return a != b || std::memcmp(noticeField.data(), recorded.data(), a) != 0;
}

}  // namespace tomeferry::update
