#pragma once
// How a command's report reaches the terminal: text for people, or --json for scripts; error
// lines always go to the error stream, one line each, naming the file or address.
#include <iosfwd>
#include <string>
#include <vector>

#include "publish/findings.h"

namespace tomeferry::publish {

struct Output {
  std::ostream& out;
  std::ostream& err;
  bool json = false;
};

// "tomeferry-publish: SUBJECT: MESSAGE" for every error.
void printErrorLines(const Output& output, const std::string& subject, const std::vector<Finding>& errors);

// The findings with their examples, indented, under a heading per finding.
void printDetails(std::ostream& out, const std::vector<Finding>& errors, const std::vector<Finding>& warnings);

// One line each: "  error: ..." / "  warning: ...".
void printSummaryLines(std::ostream& out, const std::vector<Finding>& errors, const std::vector<Finding>& warnings);

// "12,345,678 bytes (11.8 MB)".
std::string sizeText(unsigned long long bytes);

inline constexpr const char* kProgramName = "tomeferry-publish";

}  // namespace tomeferry::publish
