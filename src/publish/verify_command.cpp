/*
 * Runs the verify command: fetches a notice page through the curl client, lists its fields and
 * traces what a reader with the given recorded versions would do with the catalogue and the
 * program. Problems go into errors or warnings and text into `lines`; the finish lambda then
 * prints either a text report or one JSON object, and every path, the early returns included, ends
 * through it. A failed fetch or fewer than four fields stops the run before any version
 * comparison; errors, not warnings, make the exit code kExitErrors.
 */
#include "publish/verify_command.h"

#include <unistd.h>

#include <cstdio>

#include <ostream>

#include "platform/http_client.h"
#include "platform/opener.h"
#include "platform/text_encoding.h"
#include "publish/command_line.h"
#include "publish/live_catalogue.h"
#include "publish/package_trial.h"
#include "publish/progress_line.h"
#include "update/notice_fields.h"
#include "update/version_file.h"

namespace tomeferry::publish {

const char* const kVerifyHelp =
    "Usage: tomeferry-publish verify URL [--recorded PROGRAM CATALOGUE] [--json]\n"
    "\n"
    "Does what a reader's start does with the notice page at URL, installing nothing: fetches\n"
    "the page with the reader's own client and request, shows its fields and says what a reader\n"
    "whose ini.ini records the versions PROGRAM and CATALOGUE would do:\n"
    "  a different catalogue version: the package is downloaded (into a temporary folder that is\n"
    "    removed again), split and checked exactly as the refresh does: \"would install N books,\n"
    "    a reader lists L of them\" (the books in one of the sixteen categories);\n"
    "  a different program version: \"检测到软件有更新!\" and the program's download address opened.\n"
    "Versions are compared as exact texts. Without --recorded the reader has no ini.ini, so both\n"
    "recorded versions are empty.\n"
    "Errors (exit 1): the page cannot be fetched, has fewer than four fields, or names a package\n"
    "the refresh would refuse or one a reader would list no book from. A failed fetch is named by\n"
    "its cause: the HTTP status, a certificate refused, no connection, nothing arriving for 20 s,\n"
    "arriving below the floor rate (60 KiB a minute), and the redirects followed on the way.\n"
    "\n"
    "  --recorded PROGRAM CATALOGUE  the reader's recorded versions (版本 and 库版本)\n"
    "  --json                        the report as one JSON object\n";

namespace {

// "检测到软件有更新!" in UTF-8, as the reader shows it.
constexpr const char* kUpdateMessage = "检测到软件有更新!";

}  // namespace

int runVerifyCommand(const std::vector<std::string>& args, const Output& terminal) {
  const ParsedArguments parsed = parseArguments(args, {{"recorded", 2}, {"json", 0}});
  const Output output{terminal.out, terminal.err, parsed.has("json")};
  const std::string url = oneOperand(parsed, "verify", "a URL");
  // Page fields are GBK bytes, so the recorded versions are converted to GBK for the comparisons
  // below; without --recorded both are empty, as for a reader without ini.ini.
  const std::string recordedProgram = parsed.has("recorded") ? platform::utf8ToGbk(parsed.value("recorded", 0)) : "";
  const std::string recordedCatalogue = parsed.has("recorded") ? platform::utf8ToGbk(parsed.value("recorded", 1)) : "";

  Json report = Json::object();
  report.set("command", "verify").set("url", url);
  report.set("recorded", Json::object()
                             .set("program", platform::gbkToUtf8(recordedProgram))
                             .set("catalogue", platform::gbkToUtf8(recordedCatalogue)));
  std::vector<Finding> errors, warnings;
  std::vector<std::string> lines;  // the text report, after its first line

  // The text header counts both kinds with singular or plural, e.g. "1 error, 2 warnings", then
  // the summary and the collected lines follow; printErrorLines runs in both modes.
  const auto finish = [&]() {
    const bool ok = errors.empty();
    if (output.json) {
      report.set("ok", ok).set("errors", findingsJson(errors)).set("warnings", findingsJson(warnings));
      output.out << report.dump() << '\n';
    } else {
      output.out << validUtf8(url) << ": " << errors.size() << (errors.size() == 1 ? " error, " : " errors, ")
                 << warnings.size() << (warnings.size() == 1 ? " warning\n" : " warnings\n");
      printSummaryLines(output.out, errors, warnings);
      for (const std::string& line : lines) output.out << line << '\n';
    }
    printErrorLines(output, url, errors);
    return ok ? kExitOk : kExitErrors;
  };

  std::unique_ptr<platform::HttpClient> http = platform::makeCurlHttpClient();
  const NoticePage page = fetchNoticePage(*http, url);
  // A failed fetch yields one error and ends the run, since there are no fields to show.
  if (!page.problem.empty()) {
    errors.push_back(plainFinding("page-unavailable", "the notice page " + page.problem));
    return finish();
  }
  if (page.redirects > 0) {
    // finalUrl is where the redirects ended; it passes through validUtf8 before going into the
    // report.
    report.set("redirects", page.redirects).set("finalUrl", validUtf8(page.finalUrl));
    lines.push_back("\nNote: the page came after " + std::to_string(page.redirects) +
                    (page.redirects == 1 ? " redirect" : " redirects") + ", from " + validUtf8(page.finalUrl) +
                    "; a reader follows them too");
  }
  const std::vector<std::string>& fields = page.fields;
  Json fieldsJson = Json::array();
  static const char* const kFieldNames[] = {"program version", "program download address", "catalogue version",
                                            "catalogue package address"};
  lines.push_back("\nFields:");
  // Every field goes into the JSON, but only the first four are named and printed, matching the
  // four entries of kFieldNames.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fieldsJson.push(platform::gbkToUtf8(fields[i]));
    if (i < 4) lines.push_back("  " + std::to_string(i) + " " + kFieldNames[i] + ": " + quoted(fields[i]));
  }
  if (fields.size() > 4) lines.push_back("  (" + std::to_string(fields.size() - 4) + " more, ignored by readers)");
  report.set("fields", std::move(fieldsJson));
  // Stops before the lines below, which read fields by update's field numbers.
  if (fields.size() < 4) {
    errors.push_back(tooFewFields(fields.size()));
    return finish();
  }

  lines.push_back("\nA reader whose ini.ini records version " + quoted(recordedProgram) + " and catalogue " +
                  quoted(recordedCatalogue) + ":");
  Json catalogueJson = Json::object();
  const std::string& packageUrl = fields[update::kPackageAddressField];
  // The package is downloaded and tried only when update::versionsDiffer finds the page's
  // catalogue version differs from the recorded one.
  if (update::versionsDiffer(fields[update::kCatalogueVersionField], recordedCatalogue)) {
    // The progress line is shown only for a text report, keeping the JSON output a single object;
    // the callbacks feed it bytes as they arrive and the total.
    ProgressLine progress(!output.json, "downloading the package");
    const PackageTrial trial = tryPackage(
        *http, packageUrl, [&](std::size_t n) { progress.add(n); },
        [&](std::int64_t total) { progress.setTotal(total); });
    progress.finish();
    catalogueJson.set("action", trial.accepted ? "install" : "refuse").set("package", platform::gbkToUtf8(packageUrl));
    if (trial.redirects > 0) {
      catalogueJson.set("redirects", trial.redirects).set("finalUrl", validUtf8(trial.finalUrl));
      lines.push_back("  the package came after " + std::to_string(trial.redirects) +
                      (trial.redirects == 1 ? " redirect" : " redirects") + ", from " + validUtf8(trial.finalUrl));
    }
    if (trial.accepted) {
      char mb[32];
      // Decimal megabytes with one decimal: 12,345,678 bytes print as 12.3 MB.
      std::snprintf(mb, sizeof mb, "%.1f MB", static_cast<double>(trial.catalogueBytes) / 1e6);
      lines.push_back("  catalogue: would install " + std::to_string(trial.books) + " books, a reader lists " +
                      std::to_string(trial.listed) + " of them, " + mb + ", and record " +
                      quoted(fields[update::kCatalogueVersionField]));
      catalogueJson.set("books", trial.books).set("listed", trial.listed).set("bytes", trial.catalogueBytes);
      // An accepted package still counts as an error when a reader would list none of its books,
      // while the JSON action stays install; an empty table and books all outside the categories
      // get different reasons.
      if (trial.listed == 0)
        errors.push_back(plainFinding("package-lists-nothing",
                                      "the package " + quoted(packageUrl) +
                                          " carries a catalogue a reader lists no book from (" +
                                          (trial.books == 0 ? std::string("table ") + "书库 is empty"
                                                            : "every 类型 lies outside the sixteen categories") +
                                          "): installed, it empties every reader's lists"));
    } else {
      // A refusal keeps the reader's old catalogue; trial.problem says why the package was
      // refused.
      errors.push_back(plainFinding("package-refused", "the package " + quoted(packageUrl) + " " + trial.problem));
      lines.push_back("  catalogue: would download the package, refuse it and keep the old catalogue");
    }
  } else {
    catalogueJson.set("action", "none");
    lines.push_back("  catalogue: no change (the recorded catalogue version equals field 2)");
  }
  report.set("catalogue", std::move(catalogueJson));

  Json programJson = Json::object();
  const std::string& programUrl = fields[update::kProgramAddressField];
  // The program address is only announced and opened, so a non-web address gives a warning, not an
  // error, and leaves the exit code alone.
  if (update::versionsDiffer(fields[update::kProgramVersionField], recordedProgram)) {
    programJson.set("action", "announce").set("message", kUpdateMessage);
    if (platform::isWebAddress(programUrl)) {
      programJson.set("opens", platform::gbkToUtf8(programUrl));
      lines.push_back(std::string("  program: would show \"") + kUpdateMessage + "\" and open " + quoted(programUrl));
    } else {
      // A JSON null marks that nothing would be opened.
      programJson.set("opens", Json());
      warnings.push_back(plainFinding("program-address-not-opened",
                                      "field 1 " + quoted(programUrl) +
                                          " is not an http://, https:// or ftp:// address: a reader is told of the "
                                          "update but nothing is opened"));
      lines.push_back(std::string("  program: would show \"") + kUpdateMessage +
                      "\" and open nothing: field 1 is not a web address");
    }
  } else {
    programJson.set("action", "none");
    lines.push_back("  program: no message (the recorded program version equals field 0)");
  }
  report.set("program", std::move(programJson));
  return finish();
}

}  // namespace tomeferry::publish
