#pragma once
// The four values a notice page carries, checked before they reach a page that every reader
// parses: a value that a reader would misread is refused here.
#include <string>

namespace tomeferry::publish {

struct SiteValues {  // GBK, as they go onto the page
  std::string programVersion;
  std::string programUrl;
  std::string catalogueVersion;
  std::string packageUrl;
};

// Converts the values (UTF-8, as typed) to GBK and checks them; throws UsageError naming the
// option and what is wrong with its value.
SiteValues siteValuesFromCommandLine(const std::string& programVersion, const std::string& programUrl,
                                     const std::string& catalogueVersion, const std::string& packageUrl);

// The package's file name: the last segment of the URL's path, percent-escapes decoded.
// Throws UsageError when there is none or it cannot be a file name.
std::string packageFileName(const std::string& packageUrl);

}  // namespace tomeferry::publish
