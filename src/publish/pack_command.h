/*
 * Declares the pack command's entry point, run on its arguments with an Output to report to, and
 * its help text.
 */
#pragma once
#include <string>
#include <vector>

#include "publish/report_output.h"

namespace tomeferry::publish {

int runPackCommand(const std::vector<std::string>& args, const Output& output);

extern const char* const kPackHelp;

}  // namespace tomeferry::publish
