#pragma once
// A package downloaded as a reader's refresh downloads it, into a temporary folder of its own,
// and checked as the refresh checks it; nothing is installed.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http_client.h"

namespace tomeferry::publish {

struct PackageTrial {
  bool accepted = false;
  std::string problem;     // why a reader's refresh would refuse it, one sentence
  std::uint64_t catalogueBytes = 0;
  std::size_t books = 0;   // rows of 书库 in the catalogue it carries
};

// `received` hears of every piece of the package as it arrives, `announced` of the length the
// server announced (-1 for none).
PackageTrial tryPackage(platform::HttpClient& http, const std::string& packageUrl,
                        const std::function<void(std::size_t)>& received,
                        const std::function<void(std::int64_t)>& announced);

}  // namespace tomeferry::publish
