#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace tomeferry::publish {

// Runs the command named by args[0]; returns the exit code (0 all well, 1 errors, 2 usage).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tomeferry::publish
