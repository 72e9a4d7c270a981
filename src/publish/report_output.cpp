/*
 * Prints findings as error lines, summary lines or detail blocks, and formats byte sizes with
 * thousands separators.
 */
#include "publish/report_output.h"

#include <cstdio>
#include <ostream>

#include "publish/json.h"

namespace tomeferry::publish {

void printErrorLines(const Output& output, const std::string& subject, const std::vector<Finding>& errors) {
  for (const Finding& error : errors)
    output.err << kProgramName << ": " << validUtf8(subject) << ": " << error.summary << '\n';
}

void printSummaryLines(std::ostream& out, const std::vector<Finding>& errors, const std::vector<Finding>& warnings) {
  for (const Finding& f : errors) out << "  error: " << f.summary << '\n';
  for (const Finding& f : warnings) out << "  warning: " << f.summary << '\n';
}

void printDetails(std::ostream& out, const std::vector<Finding>& errors, const std::vector<Finding>& warnings) {
  bool any = false;
  // Errors come first, then warnings; the heading is written only before the first finding that
  // has examples.
  for (const auto* list : {&errors, &warnings}) {
    for (const Finding& f : *list) {
      if (f.examples.empty()) continue;
      if (!any) out << "\nDetails:\n";
      any = true;
      out << "  " << f.kind << " (" << f.count << "):\n";
      for (const Example& example : f.examples) out << "    " << example.text << '\n';
      // A finding counted 5 times with 3 examples adds "... and 2 more".
      if (f.count > f.examples.size() && f.count > 1)
        out << "    ... and " << (f.count - f.examples.size()) << " more (--examples N shows more)\n";
    }
  }
}

// 12345678 gives "12,345,678 bytes (12.3 MB)", dividing by 10^6; below a million only the digits
// show.
std::string sizeText(unsigned long long bytes) {
  const std::string plain = std::to_string(bytes);
  std::string digits;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (i > 0 && (plain.size() - i) % 3 == 0) digits += ',';
    digits += plain[i];
  }
  digits += " bytes";
  if (bytes < 1000000) return digits;
  char mb[32];
  std::snprintf(mb, sizeof mb, " (%.1f MB)", static_cast<double>(bytes) / 1e6);
  digits += mb;
  return digits;
}

}  // namespace tomeferry::publish
