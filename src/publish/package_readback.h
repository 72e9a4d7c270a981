#pragma once
// A written package read back through the reader's own splitting.
#include <cstdint>
#include <functional>
#include <string>

namespace tomeferry::publish {

struct PackageReadback {
  bool matches = false;
  std::string problem;  // why not, one line
  std::uint64_t catalogueBytes = 0;
};

// Splits the package at `packagePath` as a reader's refresh does and compares piece 1 with the
// file at `cataloguePath`, byte for byte; both are streamed. `read`, when given, hears of every
// piece of the package read.
PackageReadback readBackPackage(const std::string& packagePath, const std::string& cataloguePath,
                                const std::function<void(std::uint64_t)>& read = {});

}  // namespace tomeferry::publish
