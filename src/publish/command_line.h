#pragma once
// The tool's command line: a command, its operands and its options.
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tomeferry::publish {

inline constexpr int kExitOk = 0;
inline constexpr int kExitErrors = 1;
inline constexpr int kExitUsage = 2;

// A command line that cannot be run as given; the message is one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct KnownOption {
  std::string name;    // without the leading "--"
  std::size_t values;  // 0 for a switch
};

struct ParsedArguments {
  std::vector<std::string> operands;
  std::map<std::string, std::vector<std::string>> options;  // name -> its values ({} for a switch)

  bool has(const std::string& name) const { return options.count(name) != 0; }
  const std::string& value(const std::string& name, std::size_t i = 0) const { return options.at(name).at(i); }
};

// Parses `args` (after the command name). Options take "--name value" or "--name=value";
// "--" ends the options. Throws UsageError for unknown, repeated or incomplete options.
ParsedArguments parseArguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known);

// The one operand a command takes, named `what` ("a FILE") in the messages. An empty one is
// refused as a missing one: "" would name the current folder, or the root once joined to a name.
const std::string& oneOperand(const ParsedArguments& parsed, const std::string& command, const std::string& what);

// The value of an option naming a file or folder; refused when empty, for the same reason.
const std::string& pathOption(const ParsedArguments& parsed, const std::string& name, const std::string& what);

// True when `args` ask for a JSON report, so that even a usage error answers in JSON.
bool asksForJson(const std::vector<std::string>& args);

// "--examples N": a whole number from 0 up.
std::size_t examplesOption(const ParsedArguments& parsed, std::size_t fallback);

}  // namespace tomeferry::publish
