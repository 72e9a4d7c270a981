#pragma once
#include <string>
#include <vector>

#include "publish/catalogue_check.h"
#include "publish/report_output.h"

namespace tomeferry::publish {

inline constexpr std::size_t kDefaultExamples = 5;

int runCheckCommand(const std::vector<std::string>& args, const Output& output);

// The check's report as text and as JSON (shared with pack, which runs the check first).
void printCheck(std::ostream& out, const CatalogueCheck& check);
Json checkJson(const CatalogueCheck& check);

extern const char* const kCheckHelp;

}  // namespace tomeferry::publish
