#pragma once
// Catalogue files for the publisher's tool: the repository's fixtures, copied, and copies
// patched in place where a fixture of their own would only repeat catalogue.mdb.
#include <QString>
#include <filesystem>
#include <string>

#include "test_files.h"

namespace tomeferry::testing {

inline std::string fixture(const std::string& name) {
  return readFile(std::filesystem::path(TOMEFERRY_TEST_DATA) / name);
}

// UTF-16LE bytes, the way an Access (Jet 4) file stores a text.
inline std::string utf16(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8);
  std::string bytes;
  for (QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

// Overwrites the one occurrence of `from` with `to` (same length); returns its offset, or
// npos when `from` is missing or occurs more than once.
inline std::size_t patchOnce(std::string& bytes, const std::string& from, const std::string& to) {
  const std::size_t at = bytes.find(from);
  if (at == std::string::npos || bytes.find(from, at + 1) != std::string::npos || from.size() != to.size())
    return std::string::npos;
  bytes.replace(at, to.size(), to);
  return at;
}

}  // namespace tomeferry::testing
