/*
 * Runs diff. It checks the arguments, then gets the OLD side either from a catalogue file or, with
 * --against, from the notice page and package fetched as verify does, and then reads NEW. Trouble
 * on either side is gathered as a Problem. Any Problem ends the command with exit 1 before
 * anything is compared, reported as "Nothing compared." or as a JSON report with ok false.
 * Otherwise compareCatalogues builds the diff and diff_report prints it as text or fills the JSON
 * report, with exit 0 whether or not the catalogues differ.
 */
#include "publish/diff_command.h"

#include <ostream>

#include "platform/text_encoding.h"
#include "publish/catalogue_books.h"
#include "publish/catalogue_diff.h"
#include "publish/check_command.h"
#include "publish/command_line.h"
#include "publish/diff_report.h"
#include "publish/live_catalogue.h"

namespace tomeferry::publish {

const char* const kDiffHelp =
    "Usage: tomeferry-publish diff OLD NEW [--examples N] [--json]\n"
    "       tomeferry-publish diff --against NOTICE-URL NEW [--examples N] [--json]\n"
    "\n"
    "Compares two catalogues (.mdb files) as readers would see the change from OLD to NEW. With\n"
    "--against, OLD is what readers get now: the notice page is fetched and its package\n"
    "downloaded and checked as verify does (as a reader with no recorded catalogue version).\n"
    "\n"
    "A book is a title (书名) and author (作者) pair. It is added when only NEW has it, removed\n"
    "when only OLD has it, and changed when its 大小, 类型 or 下载地址 differs. A pair that a\n"
    "file lists on several rows is compared by its first row, the one whose address a reader's\n"
    "download opens; its later rows count in the books per category, and a pair listed on\n"
    "another number of rows than before is reported apart. Books (rows) per category are shown\n"
    "before and after, with at most N examples of each kind of change.\n"
    "\n"
    "Exit codes: 0 compared (whether or not they differ), 1 a catalogue that cannot be read\n"
    "whole or a notice page or package a reader could not use, 2 a command line that cannot run.\n"
    "\n"
    "  --against NOTICE-URL  compare with what readers get now from this notice page\n"
    "  --examples N          show at most N examples of each kind (default 5)\n"
    "  --json                the report as one JSON object\n";

namespace {

// Pairs a finding with the file or address it came from, since errors from both sides are
// collected together and printed per subject.
struct Problem {
  std::string subject;  // the file or address
  Finding finding;
};

// Counts each title and author pair once, however many rows list it, so it can be smaller than the
// row count shown beside it.
std::string pairsText(const CatalogueBooks& books) {
  return plural(books.bookCount(), "title and author pair", "title and author pairs");
}

}  // namespace

int runDiffCommand(const std::vector<std::string>& args, const Output& terminal) {
  const ParsedArguments parsed = parseArguments(args, {{"against", 1}, {"examples", 1}, {"json", 0}});
  const Output output{terminal.out, terminal.err, parsed.has("json")};
  const bool against = parsed.has("against");
  // Operands exclude the --against value: one catalogue with --against, two without.
  const std::size_t wanted = against ? 1 : 2;
  // The message follows the case: "diff a.mdb" is told it needs OLD and NEW, and "diff a b c" that
  // it takes two catalogues.
  if (parsed.operands.size() != wanted)
    throw UsageError(against                      ? "diff --against NOTICE-URL takes one catalogue, NEW"
                     : parsed.operands.size() < 2 ? "diff needs OLD and NEW (or --against NOTICE-URL and NEW)"
                                                  : "diff takes two catalogues, OLD and NEW");
  for (const std::string& operand : parsed.operands) {
    if (operand.empty()) throw UsageError("diff needs a catalogue, not an empty one");
    // A URL given as OLD or NEW is refused as a usage error rather than tried as a file name.
    if (operand.starts_with("http://") || operand.starts_with("https://"))
      throw UsageError("diff compares catalogue files; a notice page's address goes after --against");
  }
  const std::string url = against ? pathOption(parsed, "against", "a NOTICE-URL") : "";
  const std::size_t examples = examplesOption(parsed, kDefaultExamples);
  const std::string& newPath = parsed.operands.back();

  Json report = Json::object();
  report.set("command", "diff");
  Json beforeJson = Json::object(), afterJson = Json::object().set("file", newPath);
  std::vector<Problem> problems;
  // These stay null while a side is unreadable; they are dereferenced only once problems is empty.
  std::shared_ptr<const CatalogueBooks> before, after;
  std::string beforeLine;

  if (against) {
    beforeJson.set("url", url);
    const LiveCatalogue live = fetchLiveCatalogue(url, !output.json);
    // Errors from fetching the notice page or its package carry the notice URL as their subject.
    for (const Finding& error : live.errors) problems.push_back({url, error});
    if (live.ok()) {
      before = live.books;
      beforeJson.set("catalogueVersion", platform::gbkToUtf8(live.version))
          .set("package", platform::gbkToUtf8(live.packageUrl));
      beforeLine = "Before: what readers get now from " + validUtf8(url) + ": catalogue version " +
                   quoted(live.version) + ", package " + quoted(live.packageUrl);
    }
    // NEW is read only when the live side is usable, so a broken notice page reports only its own
    // errors.
    if (problems.empty()) {
      // readCatalogueBooks returns one reading per path given; with the single path here, the
      // front is NEW's.
      CatalogueBooks::Reading reading = std::move(readCatalogueBooks({newPath}, !output.json).front());
      if (!reading.problem.empty()) problems.push_back({newPath, plainFinding("unreadable", reading.problem)});
      after = std::move(reading.books);
    }
  } else {
    const std::string& oldPath = parsed.operands.front();
    beforeJson.set("file", oldPath);
    beforeLine = "Before: " + validUtf8(oldPath);
    // Readings come back in the order of the paths, so readings[i] belongs to parsed.operands[i]:
    // 0 is OLD and 1 is NEW.
    std::vector<CatalogueBooks::Reading> readings = readCatalogueBooks({oldPath, newPath}, !output.json);
    for (std::size_t i = 0; i < readings.size(); ++i)
      if (!readings[i].problem.empty())
        problems.push_back({parsed.operands[i], plainFinding("unreadable", readings[i].problem)});
    before = std::move(readings[0].books);
    after = std::move(readings[1].books);
  }

  // If either side failed, the command stops here with exit 1; the JSON report still names both
  // sides, so a script sees what was asked for.
  if (!problems.empty()) {
    std::vector<Finding> findings;
    for (const Problem& problem : problems) findings.push_back(problem.finding);
    if (output.json) {
      report.set("before", std::move(beforeJson))
          .set("after", std::move(afterJson))
          .set("ok", false)
          .set("errors", findingsJson(findings));
      output.out << report.dump() << '\n';
    } else {
      output.out << "Nothing compared.\n";
    }
    // Each problem is printed under its own file or address, after the JSON report or the "Nothing
    // compared." line.
    for (const Problem& problem : problems) printErrorLines(output, problem.subject, {problem.finding});
    return kExitErrors;
  }

  const CatalogueDiff diff = compareCatalogues(*before, *after, examples);
  // Holds references into before, after and diff, so it is used only within this scope.
  const ComparedCatalogues compared{*before, *after, diff};
  if (output.json) {
    setComparisonJson(report, beforeJson, afterJson, compared);
    report.set("before", std::move(beforeJson)).set("after", std::move(afterJson)).set("ok", true);
    output.out << report.dump() << '\n';
  } else {
    // The before line shows only OLD's row count, while the after line adds NEW's share of it,
    // e.g. 30 books against 40 before gives "30 books, 75.0 % of the 40 before".
    output.out << beforeLine << ": " << plural(before->rowCount(), "book", "books") << " (" << pairsText(*before)
               << ")\n"
               << "After:  " << validUtf8(newPath) << ": " << bookCountsText(compared) << " (" << pairsText(*after)
               << ")\n";
    printComparison(output.out, compared);
  }
  return kExitOk;
}

}  // namespace tomeferry::publish
