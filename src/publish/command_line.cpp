#include "publish/command_line.h"

#include <algorithm>

namespace tomeferry::publish {

ParsedArguments parseArguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs) {
  ParsedArguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    std::vector<std::string> values;
    bool inlineValue = false;
    if (const auto equals = name.find('='); equals != std::string::npos) {
      values.push_back(name.substr(equals + 1));
      name.resize(equals);
      inlineValue = true;
    }
    if (name == "output") name = "o";
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
    if (spec == specs.end()) throw UsageError("unknown option " + arg);
    if (parsed.has(name)) throw UsageError("option --" + name + " given twice");
    if (spec->values == 0 && inlineValue) throw UsageError("option --" + name + " takes no value");
    if (spec->values > 1 && inlineValue) throw UsageError("option --" + name + " takes " + std::to_string(spec->values) + " values");
    while (values.size() < spec->values) {
      if (++i >= args.size()) throw UsageError("option " + arg + " needs " + std::to_string(spec->values) +
                                               (spec->values == 1 ? " value" : " values"));
      values.push_back(args[i]);
    }
    parsed.options.emplace(name, std::move(values));
  }
  return parsed;
}

std::size_t examplesOption(const ParsedArguments& parsed, std::size_t fallback) {
  if (!parsed.has("examples")) return fallback;
  const std::string& text = parsed.value("examples");
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw UsageError("--examples needs a whole number, not \"" + text + "\"");
  return static_cast<std::size_t>(std::stoul(text));
}

}  // namespace tomeferry::publish
