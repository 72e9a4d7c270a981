/*
 * Runs the pack command, which wraps a catalogue that passes the check into a package and a notice
 * page naming it, both written into an output folder. runPackCommand works in a fixed order:
 * arguments, the same-file guard, the catalogue check, the optional live comparison, the folder
 * and target checks, writing both replacements, reading them back, then committing the package
 * before the page. Any step that fails ends the run through refuse, or prints its own errors, and
 * returns kExitErrors.
 */
#include "publish/pack_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/file_replace.h"
#include "publish/check_command.h"
#include "publish/command_line.h"
#include "publish/live_comparison.h"
#include "publish/package_readback.h"
#include "publish/progress_line.h"
#include "publish/site_files.h"
#include "update/notice_fields.h"
#include "update/package_scanner.h"

namespace tomeferry::publish {

const char* const kPackHelp =
    "Usage: tomeferry-publish pack FILE --catalogue-version V --package-url URL\n"
    "                              --program-version V --program-url URL -o DIR [--force]\n"
    "                              [--against NOTICE-URL [--allow-shrink]] [--examples N] [--json]\n"
    "\n"
    "Checks the catalogue FILE (as check does) and stops on its errors. Then writes into DIR:\n"
    "  the package, named after the last segment of --package-url: a header line, \"aaaaaxxxx\",\n"
    "    the catalogue byte for byte, \"aaaaaxxxx\";\n"
    "  notice.html, a small page in GBK carrying the program version, the program's download\n"
    "    address, the catalogue version and the package address between \"qwer\" markers.\n"
    "Both are read back with the reader's own code before they replace anything; each is written\n"
    "to a temporary file in DIR and renamed into place, the package first, the page last.\n"
    "\n"
    "A file in DIR counts as made by tomeferry-publish when it begins as this tool begins its\n"
    "files (the package's header line; the page's first lines with <meta name=\"generator\"\n"
    "content=\"tomeferry-publish\">). Any other file of those names is left alone unless --force.\n"
    "An output that is FILE itself (by any link) is always refused. On a terminal, progress is\n"
    "shown while the catalogue is checked and the package written.\n"
    "\n"
    "With --against, what readers get now from the notice page NOTICE-URL (fetched, downloaded and\n"
    "checked as verify does) is compared with FILE first, as diff compares them, and nothing is\n"
    "written (exit 1, with the figures) when FILE holds fewer than 90 % of the books readers have\n"
    "now, unless --allow-shrink; when --catalogue-version is the version readers have now while\n"
    "the rows differ (readers would never fetch it); or when the page or its package cannot be had.\n"
    "\n"
    "  --catalogue-version V  the new catalogue version; readers whose recorded one differs install it\n"
    "  --package-url URL      where readers will download the package (http:// or https://)\n"
    "  --program-version V    the current program version; readers whose recorded one differs are told\n"
    "  --program-url URL      the program's download page, opened for those readers\n"
    "  -o, --output DIR       the folder to write into (created when missing)\n"
    "  --force                replace files of those names that this tool did not make\n"
    "  --against NOTICE-URL   compare with what readers get now from this notice page first\n"
    "  --allow-shrink         with --against, pack a catalogue of fewer than 90 % of the live books\n"
    "  --examples N           examples per kind of finding in the check (default 5)\n"
    "  --json                 the report as one JSON object\n";

namespace {

// These are the options pack cannot run without. A missing one is reported by its command-line
// spelling, so "o" appears as -o DIR.
const char* const kNeeded[] = {"catalogue-version", "package-url", "program-version", "program-url", "o"};

// An empty subject means nothing was refused; helpers return {} when the run may go on.
struct Refusal {
  std::string subject;
  std::string message;
};

// Where the check of an output folder went wrong, or an empty subject.
Refusal prepareFolder(const std::string& dir) {
  struct stat info {};
  // stat follows links, so a link to a directory is accepted as the folder.
  if (::stat(dir.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return {dir, "is not a directory"};
    return {};
  }
  if (errno != ENOENT) return {dir, std::strerror(errno)};
  // mkdir creates only the last component, so a folder whose parent is missing is refused with the
  // system's reason.
  if (::mkdir(dir.c_str(), 0755) != 0) return {dir, std::string("cannot be created: ") + std::strerror(errno)};
  return {};
}

Refusal checkTarget(const std::string& path, std::string_view mark, bool force) {
  struct stat info {};
  // lstat looks at the name itself, and a target that does not exist yet is no obstacle.
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return {path, "is a directory"};
  // Without --force, only a file that begins with this tool's mark may be replaced. A directory is
  // refused even with --force.
  if (!force && !fileBeginsWith(path, mark))
    return {path, "exists and was not made by tomeferry-publish; --force replaces it"};
  return {};
}

// `name` in folder `dir`, joined by one slash however `dir` was written.
std::string inFolder(const std::string& dir, const std::string& name) {
  // The folder "out/" or "out" with the name "a.pak" both give "out/a.pak".
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// True when `a` and `b` name one existing file, by whatever links: the same device and inode.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  // A path that does not exist fails stat, so it never counts as the same file.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool appendFile(platform::ReplacementFile& out, const std::string& path, ProgressLine& progress) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The catalogue is copied through a 1 MiB buffer. An interrupted read is retried, and the copy
  // counts as done only when read reaches end of file without error.
  std::string buffer(1u << 20, '\0');
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!out.write(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      ok = false;
      break;
    }
    progress.add(static_cast<std::uint64_t>(n));
  }
  ::close(fd);
  return ok;
}

std::string readSmallFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  // A failed open or read returns the bytes gathered so far, possibly none.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

// The system's reason for the last failed call, or a plain word when it left none.
std::string lastError() { return errno != 0 ? std::strerror(errno) : "failed"; }

// In JSON mode the report so far goes out with ok false and the error. In text mode "Nothing
// written." is printed only when no check is passed in. The error line goes to the error stream in
// both modes.
int refuse(const Output& output, Json& report, const Refusal& refusal, const CatalogueCheck* check = nullptr) {
  if (output.json) {
    report.set("ok", false).set("error", Json::object().set("file", refusal.subject).set("message", refusal.message));
    output.out << report.dump() << '\n';
  } else if (check == nullptr) {
    output.out << "Nothing written.\n";
  }
  output.err << kProgramName << ": " << validUtf8(refusal.subject) << ": " << refusal.message << '\n';
  return kExitErrors;
}

}  // namespace

int runPackCommand(const std::vector<std::string>& args, const Output& terminal) {
  // Each option is listed with the number of values it takes: 1 takes a value, 0 is a flag.
  const ParsedArguments parsed = parseArguments(args, {{"catalogue-version", 1},
                                                       {"package-url", 1},
                                                       {"program-version", 1},
                                                       {"program-url", 1},
                                                       {"o", 1},
                                                       {"force", 0},
                                                       {"examples", 1},
                                                       {"json", 0},
                                                       {"against", 1},
                                                       {"allow-shrink", 0}});
  const Output output{terminal.out, terminal.err, parsed.has("json")};
  const std::string file = oneOperand(parsed, "pack", "a FILE");
  for (const char* option : kNeeded)
    if (!parsed.has(option))
      throw UsageError(std::string("pack needs ") +
                       (option == std::string("o") ? "-o DIR" : std::string("--") + option));
  const std::size_t examples = examplesOption(parsed, kDefaultExamples);
  const SiteValues values = siteValuesFromCommandLine(parsed.value("program-version"), parsed.value("program-url"),
                                                      parsed.value("catalogue-version"), parsed.value("package-url"));
  const std::string dir = pathOption(parsed, "o", "a DIR");
  const bool force = parsed.has("force");
  const std::string packageName = packageFileName(values.packageUrl);
  // --allow-shrink acts only on a live comparison, so giving it alone is a usage error.
  if (parsed.has("allow-shrink") && !parsed.has("against"))
    throw UsageError("--allow-shrink goes with --against NOTICE-URL");
  const std::string against = parsed.has("against") ? pathOption(parsed, "against", "a NOTICE-URL") : "";

  Json report = Json::object();
  report.set("command", "pack");

  // Both output paths are known before anything is checked, so the guard below can refuse before
  // the possibly long check runs.
  const std::string packagePath = inFolder(dir, packageName);
  const std::string noticePath = inFolder(dir, kNoticeFileName);
  // Replacing the catalogue with its own package would lose it: --force does not cover that.
  for (const std::string& target : {packagePath, noticePath})
    if (sameFile(target, file))
      return refuse(output, report,
                    {target, "is the catalogue being packed (" + file + "); write the package elsewhere"});

  CatalogueCheck check;
  {
    // The progress line lives only in this block, so it is gone before the check is printed.
    ProgressLine progress(!output.json, "checking the catalogue", ProgressLine::Unit::Books);
    check = checkCatalogue(file, examples, [&](std::size_t rows, std::int64_t stated) {
      progress.setTotal(stated);
      progress.reach(rows);
    });
  }
  report.set("check", checkJson(check));
  if (!output.json) printCheck(output.out, check);
  // A failing check ends the run before the output folder is even prepared.
  if (!check.ok()) {
    if (output.json) {
      report.set("ok", false);
      output.out << report.dump() << '\n';
    } else {
      output.out << "\nNothing written: the catalogue has errors.\n";
    }
    printErrorLines(output, file, check.errors);
    return kExitErrors;
  }

  // The live comparison also runs before the folder is prepared, so a refusal here leaves DIR
  // untouched.
  if (!against.empty()) {
    LiveComparison live =
        compareWithLive(against, file, values.catalogueVersion, parsed.has("allow-shrink"), examples, !output.json);
    report.set("against", std::move(live.json));
    if (!output.json) {
      output.out << '\n';
      for (const std::string& line : live.lines) output.out << line << '\n';
    }
    if (!live.errors.empty()) {
      std::vector<Finding> errors;
      // The summary takes bare findings, while the error lines keep each finding's file or
      // address.
      for (const auto& error : live.errors) errors.push_back(error.second);
      if (output.json) {
        report.set("ok", false).set("errors", findingsJson(errors));
        output.out << report.dump() << '\n';
      } else {
        output.out << "\nNothing written:\n";
        printSummaryLines(output.out, errors, {});
      }
      for (const auto& [subject, error] : live.errors) printErrorLines(output, subject, {error});
      return kExitErrors;
    }
  }

  if (Refusal r = prepareFolder(dir); !r.subject.empty()) return refuse(output, report, r);
  const std::string header(kPackageHeader);
  // Both targets are checked before either is written, so a refusal here writes nothing.
  for (const Refusal& r : {checkTarget(packagePath, header, force), checkTarget(noticePath, noticePageMark(), force)})
    if (!r.subject.empty()) return refuse(output, report, r);

  // Temporaries that a killed run left behind.
  platform::removeStaleReplacements(packagePath);
  platform::removeStaleReplacements(noticePath);

  // errno is cleared so that lastError gives "failed", rather than a reason left by an earlier
  // call, when a failing step sets no errno.
  errno = 0;
  platform::ReplacementFile package(packagePath);
  const std::string separator(update::kPackageSeparator);
  bool written;
  {
    ProgressLine progress(!output.json, "writing the package");
    progress.setTotal(static_cast<std::int64_t>(check.fileSize));
    // The chain stops at the first failed write. The progress total is the catalogue's size from
    // the check, and only the copied catalogue bytes advance it.
    written = package.ok() && package.write(header) && package.write(separator) &&
              appendFile(package, file, progress) && package.write(separator);
  }
  if (!written) return refuse(output, report, {packagePath, "cannot be written: " + lastError()});
  const std::string page = noticePage(values);
  platform::ReplacementFile notice(noticePath);
  if (!notice.ok() || !notice.write(page))
    return refuse(output, report, {noticePath, "cannot be written: " + lastError()});

  // Read back as a reader reads them, before either replaces anything.
  PackageReadback readback;
  {
    ProgressLine progress(!output.json, "reading the package back");
    progress.setTotal(static_cast<std::int64_t>(package.size()));
    // The package is read back from its temporary file, before it replaces anything, and compared
    // with the catalogue file itself.
    readback = readBackPackage(package.temporaryPath(), file, [&](std::uint64_t n) { progress.add(n); });
  }
  if (!readback.matches) return refuse(output, report, {packagePath, "reads back wrong: " + readback.problem});
  // The page's fields must come back exactly as written: program version, program address,
  // catalogue version, package address.
  const std::vector<std::string> fields = update::noticeFields(update::pageText(readSmallFile(notice.temporaryPath())));
  const std::vector<std::string> expected{values.programVersion, values.programUrl, values.catalogueVersion,
                                          values.packageUrl};
  if (fields != expected) return refuse(output, report, {noticePath, "reads back with other fields than were written"});

  // The size is taken from the written replacement here, for the report after commit.
  const std::size_t packageSize = package.size();
  // errno is cleared again, so that a failing commit reports its own reason or "failed".
  errno = 0;
  // The page is the commit point: it names the package, which must be in place first.
  if (!package.commit()) return refuse(output, report, {packagePath, "cannot be put in place: " + lastError()});
  if (!notice.commit()) return refuse(output, report, {noticePath, "cannot be put in place: " + lastError()});

  if (output.json) {
    // catalogueBytes comes from the read-back, so it is what a reader would extract from the
    // package.
    report.set("ok", true)
        .set("package", Json::object()
                            .set("file", packagePath)
                            .set("bytes", packageSize)
                            .set("catalogueBytes", readback.catalogueBytes))
        .set("notice", Json::object().set("file", noticePath).set("bytes", page.size()));
    output.out << report.dump() << '\n';
  } else {
    // Text mode ends with both paths and their sizes; the four fields named are the ones just read
    // back.
    output.out << "\nWritten and read back:\n"
               << "  " << packagePath << ": " << sizeText(packageSize) << ", the catalogue's "
               << sizeText(readback.catalogueBytes) << " between two separators\n"
               << "  " << noticePath << ": " << sizeText(page.size()) << ", four fields\n";
  }
  return kExitOk;
}

}  // namespace tomeferry::publish
