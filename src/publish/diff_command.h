/*
 * Declares the diff command's entry point and its help text for runCommandLine.
 */
#pragma once
#include <string>
#include <vector>

#include "publish/report_output.h"

namespace tomeferry::publish {

int runDiffCommand(const std::vector<std::string>& args, const Output& output);

extern const char* const kDiffHelp;

}  // namespace tomeferry::publish
