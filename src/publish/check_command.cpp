/*
 * The check command: it parses its options, runs checkCatalogue with a progress line, and prints
 * the result as text or as one JSON object. printCheck and checkJson give the same contents in the
 * two forms, and the exit code depends only on whether there are errors.
 */
#include "publish/check_command.h"

#include <ostream>

#include "platform/text_encoding.h"
#include "publish/command_line.h"
#include "publish/progress_line.h"

namespace tomeferry::publish {

// Help text for the command.
const char* const kCheckHelp =
    "Usage: tomeferry-publish check FILE [--examples N] [--json]\n"
    "\n"
    "Reads the catalogue FILE (an Access .mdb file) as a reader's Tomeferry does.\n"
    "\n"
    "Errors (exit 1): not an Access file (a catalogue package is named as one, with the command\n"
    "that cuts its catalogue out); no table 书库; a missing column among 书名 作者 类型 下载地址;\n"
    "no book in 书库, or none in the sixteen categories (a reader would list nothing); the\n"
    "package separator \"aaaaaxxxx\" inside the file (with its offsets); the refresh's own install\n"
    "check refusing the file.\n"
    "Warnings (exit 0): no column 大小 (sizes show blank); books per category and books in none\n"
    "of the sixteen (never listed); empty titles; addresses a reader will not open; title and\n"
    "author pairs that occur more than once; titles and authors with leading or trailing blanks;\n"
    "texts longer than their Text column holds; columns that are not text.\n"
    "\n"
    "  --examples N  show at most N examples of each kind (default 5)\n"
    "  --json        the same report as one JSON object on standard output\n";

// Book and category lines appear only when rows were read, so a file that failed early shows just
// its counts and findings.
void printCheck(std::ostream& out, const CatalogueCheck& check) {
  out << check.path << ": ";
  // Singular and plural are chosen per count: 1 book, 2 books.
  if (check.rowsChecked) out << check.rows << (check.rows == 1 ? " book, " : " books, ");
  out << check.errors.size() << (check.errors.size() == 1 ? " error, " : " errors, ") << check.warnings.size()
      << (check.warnings.size() == 1 ? " warning\n" : " warnings\n");
  printSummaryLines(out, check.errors, check.warnings);
  if (check.rowsChecked) {
    out << "\nBooks per category:\n ";
    for (const CategoryCount& category : check.categories)
      out << ' ' << platform::gbkToUtf8(category.name) << ' ' << category.rows;
    out << "\n  in none of them (never listed): " << check.uncategorised << '\n';
  }
  printDetails(out, check.errors, check.warnings);
}

// Mirrors printCheck: "books", "categories" and "uncategorised" are present only when rowsChecked
// is true.
Json checkJson(const CatalogueCheck& check) {
  Json json = Json::object();
  json.set("file", check.path).set("ok", check.ok()).set("bytes", check.fileSize);
  if (check.rowsChecked) {
    json.set("books", check.rows);
    Json categories = Json::array();
    for (const CategoryCount& category : check.categories)
      categories.push(Json::object().set("name", platform::gbkToUtf8(category.name)).set("books", category.rows));
    json.set("categories", std::move(categories)).set("uncategorised", check.uncategorised);
  }
  json.set("errors", findingsJson(check.errors)).set("warnings", findingsJson(check.warnings));
  return json;
}

int runCheckCommand(const std::vector<std::string>& args, const Output& terminal) {
  const ParsedArguments parsed = parseArguments(args, {{"examples", 1}, {"json", 0}});
  // The terminal's streams, with the JSON mode taken from the parsed --json switch.
  const Output output{terminal.out, terminal.err, parsed.has("json")};
  const std::string& file = oneOperand(parsed, "check", "a FILE");
  CatalogueCheck check;
  {
    // Progress is shown only for text output, so JSON output stays one object; the block ends the
    // ProgressLine before any report is written.
    ProgressLine progress(!output.json, "checking the catalogue", ProgressLine::Unit::Books);
    check = checkCatalogue(file, examplesOption(parsed, kDefaultExamples), [&](std::size_t rows, std::int64_t stated) {
      // The total is set on each call, since the stated count may be -1 when the table gives none.
      progress.setTotal(stated);
      progress.reach(rows);
    });
  }
  if (output.json)
    output.out << Json::object().set("command", "check").set("check", checkJson(check)).dump() << '\n';
  else
    printCheck(output.out, check);
  // Called in both modes, after the report.
  printErrorLines(output, check.path, check.errors);
  return check.ok() ? kExitOk : kExitErrors;
}

}  // namespace tomeferry::publish
