/*
 * Runs the build command in two readings of the book list. The first reads every record through
 * BookRowChecks, which gathers counts, errors and warnings and decides whether 下载地址 must be a
 * Memo; nothing is created when it finds an error. The second reads the list again and gives each
 * record to AccessCatalogueWriter, writing into a hidden file beside the output that takes the
 * output's name only once complete. Standard input is first copied to such a file, since a pipe
 * cannot be read twice. runBuildCommand parses the options, calls build, reports any runtime_error
 * as one line, and otherwise prints the text or JSON report.
 */
#include "publish/build_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "catalogue/catalogue_names.h"
#include "platform/file_replace.h"
#include "platform/text_encoding.h"
#include "publish/access_catalogue_writer.h"
#include "publish/book_list.h"
#include "publish/book_rows.h"
#include "publish/catalogue_check.h"
#include "publish/catalogue_template.h"
#include "publish/check_command.h"
#include "publish/command_line.h"
#include "publish/json.h"
#include "publish/progress_line.h"

namespace tomeferry::publish {

// Exported through build_command.h as the command's help text.
const char* const kBuildHelp =
    "Usage: tomeferry-publish build BOOKS -o FILE [--strict] [--format tsv|csv] [--examples N] [--json]\n"
    "\n"
    "Writes the catalogue FILE, an Access 2000-2003 (.mdb) file with the table 书库, from the\n"
    "book list BOOKS (- reads standard input): UTF-8, with or without a byte order mark; its\n"
    "first line names the columns 书名 作者 大小 类型 下载地址, in any order (大小 may be left\n"
    "out; other columns are ignored). The books keep the list's order.\n"
    "\n"
    "A list named .csv is CSV (RFC 4180: fields with a comma, a quote or a line break in double\n"
    "quotes, a quote in them doubled); .tsv, .tab and .txt are TSV (fields between tabs, no\n"
    "quoting). Any other name, and standard input, is TSV when the first line holds a tab.\n"
    "\n"
    "Each book is checked as check checks a catalogue's rows, named by its line. Errors (exit 1,\n"
    "nothing written): a line with another number of fields than the header; no 书名; no\n"
    "下载地址; a line break, tab or other control character in a field; a 书名 作者 大小 or\n"
    "类型 longer than 255 characters; a row longer than an Access row holds; no book, or none\n"
    "in the sixteen categories; with --strict, any 类型 outside them. Warnings: 类型 outside\n"
    "the sixteen, addresses a reader will not open, titles and authors with outer blanks.\n"
    "Books listed twice are found by check on the written catalogue.\n"
    "A 下载地址 longer than 255 characters makes that column a Memo. The file is written beside\n"
    "FILE under another name and takes FILE's name only when complete.\n"
    "\n"
    "  -o, --output FILE  the catalogue to write (replaced when it exists)\n"
    "  --strict           a 类型 outside the sixteen categories is an error\n"
    "  --format F         read the list as tsv or csv, whatever its name\n"
    "  --examples N       show at most N examples of each kind (default 5)\n"
    "  --json             the same report as one JSON object on standard output\n";

namespace {

// The file being written, removed when the tool is stopped before it is complete.
char pendingPath[4096];

// Signal handler for the pending file: removes the path held in pendingPath, a fixed array that
// needs no allocation here, then restores the default action and raises the signal again, so the
// process still ends as that signal would end it.
void removePending(int signal) {
  if (pendingPath[0]) ::unlink(pendingPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

class PendingFile {
 public:
  // A new file in `folder`, named after `name`.
  PendingFile(const std::string& folder, const std::string& name, const char* kind) {
    // mkstemp replaces the six X's with unique characters, and the leading dot hides the file. For
    // example, folder out, name cat.mdb and kind .tf-build- give out/.cat.mdb.tf-build-XXXXXX.
    std::string pattern = folder + "/." + name + kind + "XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw std::runtime_error(folder + ": cannot write a file there: " + std::strerror(errno));
    path_ = pattern;
    // Only a path that fits pendingPath with its terminator is registered with the signal
    // handlers; a longer one is still removed by the destructor, but not on a signal.
    if (path_.size() < sizeof pendingPath) {
      std::memcpy(pendingPath, path_.c_str(), path_.size() + 1);
      std::signal(SIGINT, removePending);
      std::signal(SIGTERM, removePending);
      std::signal(SIGHUP, removePending);
    }
  }
  // Runs on every way out of the owning scope, exceptions included: closes the descriptor, removes
  // the file unless keepAs cleared path_, and empties pendingPath so a later signal removes
  // nothing.
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    pendingPath[0] = '\0';
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  int fd() const { return fd_; }
  // Gives the complete file its name.
  void keepAs(const std::string& target) {
    // fsync before close, so the data is on disk before the rename makes it the target. If either
    // fails, path_ is still set and the destructor removes the file.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      fd_ = -1;
      throw std::runtime_error(target + ": cannot write: " + std::strerror(errno));
    }
    // From here the descriptor is closed, so the destructor must not close it again. mkstemp made
    // the file 0600; before the rename it gets the mode a new file would get under the current
    // umask.
    fd_ = -1;
    ::chmod(path_.c_str(), 0666 & ~currentUmask());
    if (::rename(path_.c_str(), target.c_str()) != 0)
      throw std::runtime_error(target + ": cannot be written: " + std::strerror(errno));
    // An empty path_ keeps the destructor from unlinking the file now named `target`.
    path_.clear();
    pendingPath[0] = '\0';
  }

 private:
  static mode_t currentUmask() {
    // umask can only be read by setting it, so it is set to 0 and then put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }
  int fd_ = -1;
  std::string path_;
};

// The part after the last '/'. With no '/', npos + 1 wraps to 0 and the whole path is kept:
// "cat.mdb" stays "cat.mdb".
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Refuses an output that cannot be written or that is the list itself, before any work.
void checkOutput(const std::string& output, const std::string& input, int inputFd) {
  // The folder must exist, must be a folder, and must allow new entries (write and search),
  // because the pending file is created there.
  const std::string folder = platform::folderOf(output);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    throw std::runtime_error(output + ": the folder " + folder + " " +
                             (errno == ENOENT ? "does not exist" : std::strerror(errno)));
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(output + ": " + folder + " is not a folder");
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error(output + ": cannot write into the folder " + folder + ": " + std::strerror(errno));
  // An existing output is compared with the open list by device and inode, so the list is
  // recognised even under another path or through a link. Standard input passes -1 and is never
  // compared.
  if (::stat(output.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw std::runtime_error(output + ": is a folder");
    struct stat in {};
    if (inputFd >= 0 && ::fstat(inputFd, &in) == 0 && in.st_dev == info.st_dev && in.st_ino == info.st_ino)
      throw UsageError("the output " + output + " is the book list " + input + " itself");
  }
}

// Standard input, kept in an unnamed file beside the output: the list is read twice.
int spoolStandardInput(const std::string& folder, const std::string& name) {
  // The dup keeps the data reachable after `spool` is destroyed at return, which unlinks its name.
  // The file then lives only through the returned descriptor and disappears when that is closed.
  PendingFile spool(folder, name, ".tf-list-");
  const int fd = ::dup(spool.fd());
  std::vector<char> buffer(1 << 20);
  for (;;) {
    // Reads in 1 MiB blocks and retries on EINTR; the inner loop finishes any short write.
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error(std::string("standard input cannot be read: ") + std::strerror(errno));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw std::runtime_error(folder + ": cannot keep standard input there: " + std::strerror(errno));
      done += w;
    }
  }
  // Back to byte 0, so the first reading starts at the beginning of the spooled copy.
  if (::lseek(fd, 0, SEEK_SET) != 0)
    throw std::runtime_error(std::string("standard input cannot be kept: ") + std::strerror(errno));
  return fd;  // the spool's name goes with `spool`; the file stays open
}

// --format wins. Otherwise formatFromName decides from the name and up to the first 64 KiB, read
// with pread so the descriptor's offset stays where the reader expects it. A failed read gives an
// empty sample, and standard input passes an empty name.
BookListFormat formatOf(const ParsedArguments& parsed, const std::string& name, int fd) {
  if (parsed.has("format")) {
    return parsed.value("format") == "csv" ? BookListFormat::Csv : BookListFormat::Tsv;
  }
  char first[65536];
  const ssize_t n = ::pread(fd, first, sizeof first, 0);
  return formatFromName(name, std::string_view(first, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Owns one descriptor and closes it. -1 means none: build keeps one ListFile for a named list and
// one for spooled input, and only one of them holds a descriptor.
class ListFile {
 public:
  explicit ListFile(int fd) : fd_(fd) {}
  ~ListFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  int fd() const { return fd_; }
  // Run between the checking reading and the writing reading; any offset other than 0 counts as a
  // failure.
  void rewind() const {
    if (::lseek(fd_, 0, SEEK_SET) != 0)
      throw std::runtime_error(std::string("the list cannot be read again: ") + std::strerror(errno));
  }

 private:
  int fd_;
};

std::string withSubject(const std::string& subject, const std::string& message) { return subject + ": " + message; }

// One line for each error, naming the line of the list where it is one case, the first of
// them where there are more.
void printBuildErrors(const Output& output, const std::string& subject, const std::vector<Finding>& errors) {
  for (const Finding& error : errors) {
    output.err << kProgramName << ": " << subject << ": ";
    // No examples: the summary alone. A single case: that example's text leads. Several cases: the
    // summary, then the first example in brackets.
    if (error.examples.empty())
      output.err << error.summary << '\n';
    else if (error.count == 1)
      output.err << error.examples[0].text << ": " << error.summary << '\n';
    else
      output.err << error.summary << " (the first, " << error.examples[0].text << ")\n";
  }
}

// What a build did, for the text report or --json.
struct BuildReport {
  std::string list, output;
  bool written = false;
  std::uint64_t bytes = 0;
};

void printText(const Output& output, const BuildReport& report, const BookRowChecks& checks) {
  std::ostream& out = output.out;
  const std::uint64_t rows = checks.rows();
  // The head line ends in "nothing written" when the checks found errors; the category table
  // appears only for a catalogue that was written.
  if (!report.written) {
    out << report.list << ": " << plural(rows, "book", "books") << ", "
        << plural(checks.errors.size(), "error", "errors") << ", "
        << plural(checks.warnings.size(), "warning", "warnings") << "; nothing written\n";
  } else {
    out << report.output << ": " << plural(rows, "book", "books") << " from " << report.list << ", "
        << sizeText(report.bytes) << ", " << plural(checks.warnings.size(), "warning", "warnings") << "\n";
  }
  printSummaryLines(out, checks.errors, checks.warnings);
  if (report.written) {
    out << "\nBooks per category:\n ";
    const auto& categories = catalogue::names::categories();
    // checkCounts are read by the same index as the category names, so categoryRows() must hold
    // one count per category, in this order. Names are GBK and are converted for output.
    for (std::size_t i = 0; i < categories.size(); ++i)
      out << ' ' << platform::gbkToUtf8(categories[i]) << ' ' << checks.categoryRows()[i];
    out << "\n  in none of them (never listed): " << checks.uncategorised() << '\n';
  }
  printDetails(out, checks.errors, checks.warnings);
}

Json reportJson(const BuildReport& report, const BookRowChecks& checks) {
  Json json = Json::object();
  // "ok" and "written" carry the same value; "bytes" and "categories" appear only when a catalogue
  // was written.
  json.set("command", "build").set("ok", report.written).set("list", report.list).set("output", report.output);
  json.set("written", report.written).set("books", checks.rows()).set("memoAddresses", checks.memoAddress());
  if (report.written) {
    json.set("bytes", report.bytes);
    Json categories = Json::array();
    const auto& names = catalogue::names::categories();
    for (std::size_t i = 0; i < names.size(); ++i)
      categories.push(Json::object().set("name", platform::gbkToUtf8(names[i])).set("books", checks.categoryRows()[i]));
    json.set("categories", std::move(categories)).set("uncategorised", checks.uncategorised());
  }
  json.set("errors", findingsJson(checks.errors)).set("warnings", findingsJson(checks.warnings));
  return json;
}

// A fault that stops the build before its report: an unreadable list, an output that cannot
// be written. The message names its file.
class BuildFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fills `report` and `checks`. It returns with written false when the checks found errors, and
// throws BuildFailure or runtime_error for a fault that stops the build.
void build(const ParsedArguments& parsed, BuildReport& report, BookRowChecks& checks) {
  const std::string& input = parsed.operands[0];
  const std::string& target = report.output;
  const std::string& subject = report.list;
  int fd = -1;
  // A named list that cannot be read fails before the output is looked at. For standard input, fd
  // stays -1 and `list` owns nothing.
  if (input != "-") {
    if (std::string reason = unreadableFileReason(input); !reason.empty())
      throw BuildFailure(withSubject(input, reason));
    fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw BuildFailure(withSubject(input, std::strerror(errno)));
  }
  ListFile list(fd);
  // Checked before standard input is spooled, so an unusable output does not use up the input.
  checkOutput(target, input, fd);
  const ListFile spooled(input == "-" ? spoolStandardInput(platform::folderOf(target), nameOf(target)) : -1);
  const int listFd = input == "-" ? spooled.fd() : list.fd();
  const BookListFormat format = formatOf(parsed, input == "-" ? std::string() : input, listFd);
  struct stat info {};
  // -1 when fstat fails; it is passed to setTotal unchanged.
  const std::int64_t listBytes = ::fstat(listFd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
  const bool json = parsed.has("json");

  // First the whole list is read and checked: an error leaves nothing behind, not even a start.
  BookColumns columns;
  try {
    ProgressLine progress(!json, "checking the book list");
    progress.setTotal(listBytes);
    BookListReader reader(fileSource(listFd), format);
    // The first record is the header, so an empty list stops here.
    if (!reader.next()) throw BookListError("empty: the first line names the columns 书名 作者 大小 类型 下载地址");
    columns = columnsFromHeader(reader.fields(), reader.line());
    while (reader.next()) {
      checks.row(reader.line(), reader.fields(), columns);
      // Progress is redrawn once every 4096 rows, when the low 12 bits of the count are zero.
      if ((checks.rows() & 4095) == 0) progress.reach(reader.bytesRead());
      // Tested on every row with the smallest layout (Text addresses), so a list too big in every
      // layout stops early and names its line. The Memo layout is known only after finish and is
      // tested below.
      if (checks.smallestFilePages() * kJetPageSize > kMaxFileBytes)
        throw BookListError("line " + std::to_string(reader.line()) +
                            ": the catalogue would pass 2 GiB here, the most "
                            "an Access file holds; split the list");
    }
  } catch (const BookListError& e) {
    // Format errors from the reader become a failure that names the list.
    throw BuildFailure(withSubject(subject, e.what()));
  }
  checks.finish(columns);
  // The Memo-size test is added only when no other error was found; with any error nothing is
  // written anyway.
  if (checks.errors.empty() && checks.filePages() * kJetPageSize > kMaxFileBytes)
    checks.errors.push_back(plainFinding("too-large",
                                         "the catalogue would pass 2 GiB, the most an Access file holds "
                                         "(its long addresses make 下载地址 a Memo); split the list"));
  // With any error, nothing is created and report.written stays false. Otherwise the pending file
  // is made only now, and its destructor removes it if anything below throws.
  if (!checks.errors.empty()) return;

  // Then the catalogue, from a second reading.
  PendingFile pending(platform::folderOf(target), nameOf(target), ".tf-build-");
  {
    ProgressLine progress(!json, "writing the catalogue", ProgressLine::Unit::Books);
    progress.setTotal(static_cast<std::int64_t>(checks.rows()));
    // The Memo decision from the first reading must reach the writer before any row.
    AccessCatalogueWriter writer(pending.fd(), checks.memoAddress());
    if (input == "-")
      spooled.rewind();
    else
      list.rewind();
    BookListReader reader(fileSource(listFd), format);
    // Skips the header again.
    reader.next();
    std::u16string units[kBookColumns];
    while (reader.next()) {
      // After a first reading without errors, every record matched the header. A mismatch here
      // means the file changed; such a record is skipped, and the row count test below catches it.
      if (reader.fields().size() != columns.fields) continue;
      rowUnits(reader.fields(), columns, units);
      // Columns are passed in the order rowUnits fills `units`.
      const BookRow row = {units[0], units[1], units[2], units[3], units[4]};
      writer.add(row);
      if ((writer.rows() & 4095) == 0) progress.reach(writer.rows());
    }
    writer.finish();
    // A list that changed between the two readings shows as a different row count. The throw
    // leaves the pending file to its destructor, which removes it.
    if (writer.rows() != checks.rows()) throw BuildFailure(withSubject(subject, "changed while it was read"));
  }
  // Runs after the writer's scope has closed, so the catalogue is complete before it takes the
  // target's name.
  pending.keepAs(target);
  report.written = true;
  // bytes stays 0 when stat fails.
  if (::stat(target.c_str(), &info) == 0) report.bytes = static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

// Returns kExitOk only when a catalogue was written. Check errors and failures give kExitErrors,
// and usage errors pass to the caller.
int runBuildCommand(const std::vector<std::string>& args, const Output& terminal) {
  const ParsedArguments parsed =
      parseArguments(args, {{"o", 1}, {"strict", 0}, {"format", 1}, {"examples", 1}, {"json", 0}});
  const Output output{terminal.out, terminal.err, parsed.has("json")};
  const std::string& input = oneOperand(parsed, "build", "a book list");
  if (!parsed.has("o")) throw UsageError("build needs -o FILE, the catalogue to write");
  BuildReport report;
  report.output = pathOption(parsed, "o", "a FILE");
  report.list = input == "-" ? "standard input" : input;
  // An unknown --format is refused before any file is opened.
  if (parsed.has("format") && parsed.value("format") != "tsv" && parsed.value("format") != "csv")
    throw UsageError("--format takes tsv or csv, not \"" + parsed.value("format") + "\"");
  BookRowChecks checks(examplesOption(parsed, kDefaultExamples), parsed.has("strict"));
  try {
    build(parsed, report, checks);
  } catch (const UsageError&) {
    // Caught ahead of runtime_error and rethrown, so a usage error (checkOutput throws one)
    // reaches the caller rather than the failure report below.
    throw;
  } catch (const std::runtime_error& e) {
    // One line: the file and what is wrong with it, the line of the list where it is one.
    const std::string message = e.what();
    // With --json, standard output still gets one object shaped like the report, holding the
    // failure as its only error; the message also goes to standard error.
    if (output.json) {
      const Finding failure = plainFinding("failed", message);
      output.out << Json::object()
                        .set("command", "build")
                        .set("ok", false)
                        .set("list", report.list)
                        .set("output", report.output)
                        .set("written", false)
                        .set("errors", findingsJson({failure}))
                        .set("warnings", Json::array())
                        .dump()
                 << '\n';
    }
    output.err << kProgramName << ": " << message << '\n';
    return kExitErrors;
  }
  if (output.json)
    output.out << reportJson(report, checks).dump() << '\n';
  else
    printText(output, report, checks);
  // Errors go to standard error in both modes, after the report.
  printBuildErrors(output, report.list, checks.errors);
  return report.written ? kExitOk : kExitErrors;
}

}  // namespace tomeferry::publish
