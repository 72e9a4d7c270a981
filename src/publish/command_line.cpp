/*
 * Parses a command's arguments into operands and options, checking each option against the
 * command's known list, and adds helpers that check operands, path values, --json and --examples.
 * Every error is a UsageError with a one-line message.
 */
#include "publish/command_line.h"

#include <algorithm>

namespace tomeferry::publish {

ParsedArguments parseArguments(const std::vector<std::string>& args, const std::vector<KnownOption>& known) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-", empty and one-character arguments, and everything after "--", are operands.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // One or two dashes both work: "-json" and "--json" give "json".
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::vector<std::string> values;
    bool inlineValue = false;
    if (const auto equals = name.find('='); equals != std::string::npos) {
      // "--examples=3" gives the name "examples" and the value "3"; only options that take one
      // value accept this form.
      values.push_back(name.substr(equals + 1));
      name.resize(equals);
      inlineValue = true;
    }
    // --output is another name for -o, so the two count as the same option when checking for
    // repeats.
    if (name == "output") name = "o";
    const auto option = std::find_if(known.begin(), known.end(), [&](const KnownOption& k) { return k.name == name; });
    if (option == known.end()) throw UsageError("unknown option " + arg);
    if (parsed.has(name)) throw UsageError("option --" + name + " given twice");
    if (option->values == 0 && inlineValue) throw UsageError("option --" + name + " takes no value");
    if (option->values > 1 && inlineValue)
      throw UsageError("option --" + name + " takes " + std::to_string(option->values) + " values");
    // Values are taken from the next arguments as they stand, even if they begin with a dash.
    while (values.size() < option->values) {
      if (++i >= args.size())
        throw UsageError("option " + arg + " needs " + std::to_string(option->values) +
                         (option->values == 1 ? " value" : " values"));
      values.push_back(args[i]);
    }
    parsed.options.emplace(name, std::move(values));
  }
  return parsed;
}

const std::string& oneOperand(const ParsedArguments& parsed, const std::string& command, const std::string& what) {
  if (parsed.operands.empty()) throw UsageError(command + " needs " + what);
  // The word after the first space in `what` names the thing: "a FILE" gives "check takes one
  // FILE".
  if (parsed.operands.size() > 1) throw UsageError(command + " takes one " + what.substr(what.find(' ') + 1));
  if (parsed.operands[0].empty()) throw UsageError(command + " needs " + what + ", not an empty one");
  return parsed.operands[0];
}

const std::string& pathOption(const ParsedArguments& parsed, const std::string& name, const std::string& what) {
  // The option must have been given; value() throws std::out_of_range when it was not.
  const std::string& value = parsed.value(name);
  if (value.empty()) throw UsageError((name.size() == 1 ? "-" : "--") + name + " needs " + what + ", not an empty one");
  return value;
}

bool asksForJson(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // Scans the raw arguments before parsing, so a usage error can still be reported in JSON.
    if (arg == "--") return false;
    if (arg == "--json" || arg == "-json") return true;
  }
  return false;
}

std::size_t examplesOption(const ParsedArguments& parsed, std::size_t fallback) {
  if (!parsed.has("examples")) return fallback;
  const std::string& text = parsed.value("examples");
  // At most nine digits, so std::stoul never overflows: 999999999 fits even in 32 bits.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw UsageError("--examples needs a whole number, not \"" + text + "\"");
  return static_cast<std::size_t>(std::stoul(text));
}

}  // namespace tomeferry::publish
