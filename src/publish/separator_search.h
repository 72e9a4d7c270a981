#pragma once
// Where the package separator occurs inside a file that is to go between two of them.
#include <cstdint>
#include <string>
#include <vector>

namespace tomeferry::publish {

struct SeparatorSearch {
  bool readable = false;
  std::uint64_t count = 0;
  std::vector<std::uint64_t> offsets;  // the first ones, at most the limit asked for
};

SeparatorSearch findSeparators(const std::string& path, std::size_t maxOffsets);

}  // namespace tomeferry::publish
