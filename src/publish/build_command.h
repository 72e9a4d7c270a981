#pragma once
// tomeferry-publish build: an Access catalogue from a book list (TSV or CSV).
#include <string>
#include <vector>

#include "publish/report_output.h"

namespace tomeferry::publish {

extern const char* const kBuildHelp;

int runBuildCommand(const std::vector<std::string>& args, const Output& terminal);

}  // namespace tomeferry::publish
