#pragma once
// A whole package cut at its separators the plainest way, for checking the program's cut
// (which works while a package arrives) and for reading back packages the tests made.
#include <string>
#include <string_view>
#include <vector>

#include "update/package_scanner.h"

namespace tomeferry::testing {

// What stands between a package's header, its catalogue and what follows.
inline const std::string kSeparator(update::kPackageSeparator);

// Empty bytes give no pieces; bytes after the last separator form a last piece only when
// there is at least one.
inline std::vector<std::string> splitPackage(std::string_view package) {
  const std::string_view separator = kSeparator;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (auto at = package.find(separator); at != std::string_view::npos; at = package.find(separator, start)) {
    pieces.emplace_back(package.substr(start, at - start));
    start = at + separator.size();
  }
  if (start < package.size()) pieces.emplace_back(package.substr(start));
  return pieces;
}

}  // namespace tomeferry::testing
