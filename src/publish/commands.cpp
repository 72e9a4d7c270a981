/*
 * Dispatches the publishing tool's command line: args[0] picks a command from a fixed table, and
 * the rest of the arguments go to that command's run function, which writes to out and err and
 * returns the exit code. The top-level help and the version are answered before the table is
 * searched. A --help anywhere in a known command's arguments prints that command's help instead of
 * running it. Every exception ends here as an exit code: a UsageError gives 2 with a hint to the
 * right help, and any other exception gives 1.
 */
#include "publish/commands.h"

#include <algorithm>
#include <exception>
#include <new>
#include <ostream>

#include "publish/build_command.h"
#include "publish/check_command.h"
#include "publish/command_line.h"
#include "publish/diff_command.h"
#include "publish/json.h"
#include "publish/pack_command.h"
#include "publish/verify_command.h"

namespace tomeferry::publish {
namespace {

const char* const kHelp =
    "Usage: tomeferry-publish COMMAND [OPTIONS]\n"
    "\n"
    "Prepares and checks what Tomeferry readers download at start-up: the update notice page\n"
    "and the catalogue package.\n"
    "\n"
    "Commands:\n"
    "  check FILE     check a catalogue (.mdb) as a reader's program will read it\n"
    "  pack FILE ...  check it, then write the package and notice.html into a folder\n"
    "  verify URL     fetch a notice page as a reader does and say what a reader would do\n"
    "  diff OLD NEW   compare two catalogues, or --against NOTICE-URL what readers get now\n"
    "\n"
    "tomeferry-publish COMMAND --help shows a command's options; tomeferry-publish --version\n"
    "its version.\n"
    "Exit codes: 0 all well (warnings included), 1 errors, 2 a command line that cannot be run.\n"
    "Texts are written in UTF-8; --json writes the same report as one JSON object.\n";

// Looks only up to a lone "--", so in "check -- --help" the --help is an operand and the command
// runs.
bool wantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Starts with JSON off; a command such as diff builds its own Output once it has parsed --json.
  const Output output{out, err, false};
  const std::string command = args.empty() ? std::string() : args[0];
  // With no arguments both command and rest are empty, and the guard keeps begin() + 1 from
  // passing end().
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  struct Command {
    const char* name;
    const char* help;
    int (*run)(const std::vector<std::string>&, const Output&);
  };
  static const Command commands[] = {{"check", kCheckHelp, runCheckCommand},
                                     {"pack", kPackHelp, runPackCommand},
                                     {"verify", kVerifyHelp, runVerifyCommand},
                                     {"build", kBuildHelp, runBuildCommand},
                                     {"diff", kDiffHelp, runDiffCommand}};
  try {
    if (command == "--help" || command == "-h" || command == "help") {
      out << kHelp;
      return kExitOk;
    }
    if (command == "--version") {
      out << kProgramName << ' ' << TOMEFERRY_PUBLISH_VERSION << '\n';
      return kExitOk;
    }
    for (const Command& c : commands) {
      if (command != c.name) continue;
      if (wantsHelp(rest)) {
        out << c.help;
        return kExitOk;
      }
      return c.run(rest, output);
    }
    // Reached only when no table entry matched; an empty command gives "no command given".
    throw UsageError(command.empty() ? "no command given" : "unknown command \"" + command + "\"");
  } catch (const UsageError& e) {
    // A script that asked for JSON reads standard output; it hears of the refusal there too.
    if (asksForJson(rest))
      out << Json::object().set("command", command).set("ok", false).set("usageError", e.what()).dump() << '\n';
    // known picks the hint: "diff --bogus" points to the diff command's own --help, while an
    // unknown command points to the top-level help.
    const bool known =
        std::any_of(std::begin(commands), std::end(commands), [&](const Command& c) { return command == c.name; });
    err << kProgramName << ": " << e.what() << " (see " << kProgramName << (known ? " " + command : std::string())
        << " --help)\n";
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    err << kProgramName << ": out of memory\n";
    return kExitErrors;
  } catch (const std::exception& e) {
    err << kProgramName << ": " << e.what() << '\n';
    return kExitErrors;
  }
}

}  // namespace tomeferry::publish
