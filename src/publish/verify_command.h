/*
 * Declares the verify command's entry point and its help text.
 */
#pragma once
#include <string>
#include <vector>

#include "publish/report_output.h"

namespace tomeferry::publish {

int runVerifyCommand(const std::vector<std::string>& args, const Output& output);

extern const char* const kVerifyHelp;

}  // namespace tomeferry::publish
