#pragma once
#include <string>

namespace tomeferry::platform {

// The folder that holds the running executable (from /proc/self/exe), without a trailing slash.
std::string programDirectory();

}  // namespace tomeferry::platform
