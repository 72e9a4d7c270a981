#pragma once
// pack's look at what readers get now, before it writes anything: a catalogue much smaller
// than the live one, or one under the live version while its books differ, is refused.
#include <string>
#include <utility>
#include <vector>

#include "publish/findings.h"
#include "publish/json.h"

namespace tomeferry::publish {

// Below this share of the live books, a new catalogue is refused unless the publisher says so.
inline constexpr std::size_t kLeastSharePercent = 90;

struct LiveComparison {
  std::vector<std::pair<std::string, Finding>> errors;  // each with the file or address it names
  std::vector<std::string> lines;                       // the comparison as text, for the report
  Json json = Json::object();
};

// Compares the catalogue at `path`, to be published as `catalogueVersion` (GBK), with what the
// notice page at `noticeUrl` gives readers now.
LiveComparison compareWithLive(const std::string& noticeUrl, const std::string& path,
                               const std::string& catalogueVersion, bool allowShrink, std::size_t examples,
                               bool showProgress);

}  // namespace tomeferry::publish
