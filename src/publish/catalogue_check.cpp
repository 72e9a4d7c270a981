/*
 * Checks a catalogue file the way a reader's program and its refresh would treat it, and gathers
 * what it finds as errors and warnings in a CatalogueCheck. checkCatalogue stops early on an
 * unreadable file, a file that will not open as Access (naming a catalogue package as one) or a
 * missing table. Otherwise it starts the separator search and the install check beside the column
 * check. RowChecks sees every row only when no column but the size is missing, and its finish
 * turns the counters into findings. The file reads are joined last and add their own errors.
 */
#include "publish/catalogue_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <optional>

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_names.h"
#include "platform/opener.h"
#include "platform/text_encoding.h"
#include "publish/book_columns.h"
#include "publish/duplicate_books.h"
#include "publish/gbk_characters.h"
#include "publish/progress_line.h"
#include "publish/quiet_library_messages.h"
#include "publish/row_values.h"
#include "publish/separator_search.h"
#include "publish/site_files.h"
#include "update/package_scanner.h"

namespace tomeferry::publish {
namespace {

namespace names = catalogue::names;
using platform::gbkToUtf8;

// The JSON part of a row example; `title` must be GBK bytes, as it is converted to UTF-8 here.
Json rowJson(std::size_t row, const std::string& title) {
  return Json::object().set("row", row).set("title", gbkToUtf8(title));
}

// Unlike rowJson, this leaves the title's encoding as it is passed in.
std::string rowText(std::size_t row, const std::string& title) {
  return "row " + std::to_string(row) + " " + quoted(title);
}

// Collects per-row findings while the rows stream by and keeps each book's title and author for
// the duplicate search; finish must come after the last row, as it reads the counts and groups
// built up by row.
class RowChecks {
 public:
  // Every FindingBuilder gets the same example limit; only the column descriptions whose names
  // match a book column are used.
  RowChecks(const std::vector<access::ColumnDescription>& columns, std::size_t limit)
      : uncategorised_("uncategorised-books", limit),
        emptyTitle_("empty-titles", limit),
        address_("addresses-not-opened", limit),
        blanks_("outer-blanks", limit),
        tooLong_("texts-too-long", limit),
        limit_(limit) {
    // One counter per category, indexed by the number that Value::category() returns.
    counts_.assign(names::categories().size(), 0);
    for (std::size_t c = 0; c < kBookColumns; ++c) {
      for (const auto& column : columns) {
        // If two descriptions share a name, the later one's limit wins.
        if (column.name != bookColumnName(c)) continue;
        // A Memo column holds far more than anyone writes into a catalogue: only Text has a limit.
        if (column.isText && column.kind == "Text")
          maxCharacters_[c] = column.maxCharacters ? column.maxCharacters : kTextColumnCharacters;
        // Set for every matched column, but only a Text column has a nonzero maxCharacters_, so
        // only Text columns are ever checked for length.
        declared_[c] = column.maxCharacters != 0;
      }
    }
  }

  // One row; `Value` is GbkValue or StoredValue, values[c] the value of column c.
  template <typename Value>
  void row(std::size_t number, const Value (&values)[kBookColumns]) {
    const Value& title = values[kTitle];
    const auto gbk = [](const Value& v) { return Value::gbkFromBytes(v.bytes()); };

    // A negative category means the text names none of the listed categories.
    if (const int category = values[kCategory].category(); category >= 0) {
      ++counts_[static_cast<std::size_t>(category)];
    } else if (uncategorised_.wantsExample()) {
      const std::string text = gbk(values[kCategory]);
      uncategorised_.add({rowText(number, gbk(title)) + ": " + gbkToUtf8(names::category()) + " " + quoted(text),
                          rowJson(number, gbk(title)).set("category", gbkToUtf8(text))});
    } else {
      uncategorised_.countOnly();
    }

    // One example per empty title; there is no wantsExample check here, unlike the other findings.
    if (title.empty()) emptyTitle_.add({"row " + std::to_string(number), Json::object().set("row", number)});

    if (!values[kAddress].webAddress()) {
      if (address_.wantsExample()) {
        const std::string address = gbk(values[kAddress]);
        address_.add({rowText(number, gbk(title)) + ": " + quoted(address),
                      rowJson(number, gbk(title)).set("address", gbkToUtf8(address))});
      } else {
        address_.countOnly();
      }
    }

    // Title and author are checked on their own, so one row can add two outer-blank findings.
    for (int c : {kTitle, kAuthor}) {
      if (!values[c].outerBlanks()) continue;
      if (blanks_.wantsExample()) {
        const std::string text = gbk(values[c]);
        blanks_.add({"row " + std::to_string(number) + " " + gbkToUtf8(bookColumnName(c)) + " " + quoted(text),
                     Json::object()
                         .set("row", number)
                         .set("column", gbkToUtf8(bookColumnName(c)))
                         .set("text", gbkToUtf8(text))});
      } else {
        blanks_.countOnly();
      }
    }

    for (std::size_t c = 0; c < kBookColumns; ++c) {
      // Short texts need no counting.
      if (maxCharacters_[c] == 0 || values[c].unitsAtLeastCharacters() <= maxCharacters_[c]) continue;
      // The exact count runs only for texts the cheap bound could not rule out; with a limit of
      // 255, a 200-unit text is skipped and a 300-unit one is counted.
      const std::size_t characters = values[c].characters();
      if (characters <= maxCharacters_[c]) continue;
      const std::string column = gbkToUtf8(bookColumnName(c));
      // The message tells a declared limit apart from the Text default that maxCharacters_ falls
      // back to when the column declares none.
      tooLong_.add(
          {"row " + std::to_string(number) + " " + column + ": " + std::to_string(characters) +
               (declared_[c] ? " characters, the column holds " : " characters, more than the Text column's ") +
               std::to_string(maxCharacters_[c]),
           Json::object()
               .set("row", number)
               .set("column", column)
               .set("characters", characters)
               .set("limit", maxCharacters_[c])});
    }

    // The keys are raw bytes in the Value's own form, which is why finish needs gbkFromBytes to
    // print them.
    books_.add(number, title.bytes(), values[kAuthor].bytes());
  }

  // About how many rows will come; only sizes the duplicate search.
  void expectRows(std::size_t rows) { books_.reserve(rows); }

  // finish() needs to know how the duplicate keys were written.
  template <typename Value>
  void finish(CatalogueCheck& check, std::size_t rows) {
    // Wraps the Value type's converter, so the duplicate groups are decoded the same way their
    // keys were stored.
    finish(check, rows, [](std::string_view bytes) { return Value::gbkFromBytes(bytes); });
  }

  void finish(CatalogueCheck& check, std::size_t rows,
              const std::function<std::string(std::string_view)>& gbkFromBytes) {
    const auto& categories = names::categories();
    // Categories keep the order of names::categories(), with counts that include rows that are
    // also duplicates.
    for (std::size_t i = 0; i < categories.size(); ++i) check.categories.push_back({categories[i], counts_[i]});
    // The error or warning below is chosen by this count: with 10 rows, 10 uncategorised gives an
    // error and 3 gives a warning.
    check.uncategorised = uncategorised_.count();

    // A catalogue with books of which none is listed would empty every reader's lists.
    if (uncategorised_.count())
      (uncategorised_.count() == rows ? check.errors : check.warnings)
          .push_back(uncategorisedBooks(uncategorised_, rows));
    if (emptyTitle_.count())
      check.warnings.push_back(emptyTitle_.done(plural(emptyTitle_.count(), "book has", "books have") + " an empty " +
                                                gbkToUtf8(names::title())));
    if (address_.count()) check.warnings.push_back(unopenedAddresses(address_));

    FindingBuilder duplicates("duplicate-books", limit_);
    // Examples come from the groups that books_ returns for the limit; the loop below counts the
    // groups beyond them, so the total matches groupCount().
    for (const DuplicateBooks::Group& group : books_.groups(limit_)) {
      const std::string title = gbkFromBytes(group.title), author = gbkFromBytes(group.author);
      std::string text = quoted(title) + " by " + quoted(author) + ": rows";
      Json rows = Json::array();
      for (std::size_t r : group.rows) {
        text += " " + std::to_string(r);
        rows.push(r);
      }
      duplicates.add({text, Json::object()
                                .set("title", gbkToUtf8(title))
                                .set("author", gbkToUtf8(author))
                                .set("rows", std::move(rows))});
    }
    for (std::size_t g = duplicates.count(); g < books_.groupCount(); ++g) duplicates.countOnly();
    if (duplicates.count())
      check.warnings.push_back(
          duplicates.done(plural(duplicates.count(), "title and author pair occurs", "title and author pairs occur") +
                          " more than once: only the first row's address is ever opened"));

    if (blanks_.count()) check.warnings.push_back(outerBlanks(blanks_));
    if (tooLong_.count())
      check.warnings.push_back(
          tooLong_.done(plural(tooLong_.count(), "text is", "texts are") + " longer than their Text column holds"));
  }

 private:
  FindingBuilder uncategorised_, emptyTitle_, address_, blanks_, tooLong_;
  std::size_t limit_;
  std::vector<std::size_t> counts_;
  std::size_t maxCharacters_[kBookColumns] = {};
  bool declared_[kBookColumns] = {};  // the limit is the column's own, not the Text maximum
  DuplicateBooks books_;
};

// `complete` is false only when a column other than the size is missing, and the caller reads no
// rows then; a missing size column on its own is only a warning.
void checkBookColumns(const std::vector<access::ColumnDescription>& columns, std::size_t limit, CatalogueCheck& check,
                      bool& complete) {
  FindingBuilder missing("missing-columns", limit);
  FindingBuilder notText("columns-not-text", limit);
  std::string missingNames;
  bool sizeMissing = false;
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    const std::string name = gbkToUtf8(bookColumnName(c));
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const access::ColumnDescription& d) { return d.name == bookColumnName(c); });
    // The size column is held back here, so it does not make `complete` false.
    if (found == columns.end() && c == kSize) {
      // The reader reads a missing column as empty: every size shows blank, nothing else suffers.
      sizeMissing = true;
    } else if (found == columns.end()) {
      missing.add({name, Json::object().set("column", name)});
      missingNames += (missingNames.empty() ? "" : ", ") + name;
    } else if (!found->isText) {
      notText.add({name + " is " + found->kind, Json::object().set("column", name).set("type", found->kind)});
    }
  }
  complete = missing.count() == 0;
  const std::string table = gbkToUtf8(names::table());
  // When other columns are missing too, the size is named last in the one error rather than given
  // a warning of its own.
  if (sizeMissing && !complete) {
    missing.add({gbkToUtf8(names::size()), Json::object().set("column", gbkToUtf8(names::size()))});
    missingNames += ", " + gbkToUtf8(names::size());
  }
  if (missing.count())
    check.errors.push_back(missing.done("table " + table + " has no column " + missingNames));
  else if (sizeMissing)
    check.warnings.push_back(plainFinding("missing-size-column", "table " + table + " has no column " +
                                                                     gbkToUtf8(names::size()) +
                                                                     ": a reader lists every book with a blank size"));
  // A non-text column is found only for columns that exist, so it never overlaps the missing list.
  if (notText.count())
    check.warnings.push_back(notText.done(plural(notText.count(), "column is", "columns are") +
                                          " not text; a reader shows the value's text form"));
}

// `text` as one word of a shell command line.
std::string shellWord(const std::string& text) {
  // Texts made only of these characters pass unquoted. Any other text, including an empty one, is
  // wrapped in single quotes, with each quote in it written as '\'' (it's becomes 'it'\''s').
  if (!text.empty() &&
      text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@") ==
          std::string::npos)
    return text;
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A file that is no Access file but a catalogue package, such as this tool writes: the error
// says so and where its catalogue lies, with a command that cuts it out.
std::optional<Finding> packageFinding(const std::string& path) {
  // Only two separators are needed: the first starts the carried catalogue, and the second, if
  // any, ends it.
  const SeparatorSearch separators = findSeparators(path, 2);
  if (separators.count == 0) return std::nullopt;
  // The catalogue starts right after the first separator. tail counts from 1, hence first + 1, and
  // head takes end - first bytes: a separator ending before byte 109, with the next at 5109, gives
  // tail -c +110 and head -c 5000.
  const std::uint64_t first = separators.offsets[0] + update::kPackageSeparator.size();
  std::uint64_t end = 0;
  if (separators.count >= 2) {
    end = separators.offsets[1];
  } else {
    struct stat info {};
    // With a single separator the catalogue runs to the end of the file; if stat fails, the caller
    // falls back to its plain not-Access finding.
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    end = static_cast<std::uint64_t>(info.st_size);
  }
  // The package's header decides only the wording, not whether this finding is given.
  const std::string made = fileBeginsWith(path, kPackageHeader) ? " made by tomeferry-publish" : "";
  Finding finding = plainFinding("package-not-catalogue",
                                 "is a catalogue package" + made +
                                     ", not a catalogue: check the .mdb it was packed from, or the catalogue "
                                     "it carries (piece 1), cut out with: tail -c +" +
                                     std::to_string(first + 1) + " " + shellWord(path) + " | head -c " +
                                     std::to_string(end - first) + " > catalogue.mdb");
  return finding;
}

}  // namespace

std::string unreadableFileReason(const std::string& path) {
  struct stat info {};
  // errno is read straight after the failing stat, before any other call can change it.
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a directory, not a file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  // Opening and closing at once tests read permission, which stat alone does not.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

CatalogueCheck checkCatalogue(const std::string& path, std::size_t maxExamples, const CheckProgress& progress) {
  CatalogueCheck check;
  check.path = path;
  // An empty reason means the file can be read; any other reason ends the check with that one
  // error.
  if (std::string reason = unreadableFileReason(path); !reason.empty()) {
    check.errors.push_back(plainFinding("unreadable", reason));
    return check;
  }
  const QuietLibraryMessages quiet;
  struct stat info {};
  // fileSize stays 0 if this stat fails, which also caps the row reservation below at 0.
  if (::stat(path.c_str(), &info) == 0) check.fileSize = static_cast<std::uint64_t>(info.st_size);

  // One pass over the table: nothing gains from holding the whole file in memory first.
  std::unique_ptr<access::CatalogueConnection> connection =
      access::openCatalogue(path, access::PageReads::DirectFromDisk);
  if (!connection) {
    // A file that fails to open as Access is tested for a package first; the plain message is used
    // only when no separator is found.
    check.errors.push_back(packageFinding(path).value_or(
        plainFinding("not-access", "is not an Access (.mdb) file, or one too damaged to open")));
    return check;
  }
  const std::string table = gbkToUtf8(names::table());
  if (!connection->hasTable(names::table())) {
    check.errors.push_back(plainFinding("no-table", "has no table " + table));
    return check;
  }

  // The separator search and the refresh's install check read the file on their own, beside
  // the row checks below. The file was opened once first, on this thread, so mdbtools has
  // read its settings before a second thread uses it.
  struct FileReads {
    SeparatorSearch separators;
    bool installable = false;
  };
  // Captures `path` by reference; this is sound because `path` outlives the future, which is
  // joined before the function returns.
  const auto readFile = [&path, maxExamples] {
    FileReads reads;
    reads.separators = findSeparators(path, maxExamples);
    reads.installable = catalogue::isCatalogueFile(path);
    return reads;
  };
  std::future<FileReads> fileReads;
  try {
    // If no thread can be started, std::async throws std::system_error; the deferred form then
    // runs the reads on this thread at get() instead.
    fileReads = std::async(std::launch::async, readFile);
  } catch (const std::system_error&) {
    fileReads = std::async(std::launch::deferred, readFile);
  }
  bool complete = false;
  // The column check always runs, whether or not it leads to row checks, and its findings come
  // before any row findings.
  checkBookColumns(connection->columns(names::table()), maxExamples, check, complete);

  // Without every required column, rowsChecked stays false, so the no-books check below is skipped
  // too.
  if (complete) {
    RowChecks rows(connection->columns(names::table()), maxExamples);
    const std::vector<std::string> columns = bookColumnNames();
    std::size_t number = 0;
    // The usual catalogue, all Text columns, is read as stored; any other as the reader reads it.
    if (auto stored = connection->scanStoredTexts(names::table(), columns)) {
      // The stated count can be anything in a damaged file: it is believed only as far as the
      // file's size allows, and never for more room than a large catalogue needs; past that
      // the table grows as rows come.
      constexpr std::uint64_t kFewestBytesPerRow = 64;
      constexpr std::uint64_t kMostRowsReserved = 1u << 20;
      // The smallest of three values is used: a table claiming four billion rows in a 1 MiB file
      // reserves only 1048576 / 64 = 16384.
      rows.expectRows(static_cast<std::size_t>(std::min({static_cast<std::uint64_t>(stored->statedRowCount()),
                                                         check.fileSize / kFewestBytesPerRow, kMostRowsReserved})));
      const std::int64_t stated = static_cast<std::int64_t>(stored->statedRowCount());
      while (stored->next()) {
        // The stated count is passed along on each progress call so the listener can show a total.
        if (progress && (number & kRowsPerProgress) == 0) progress(number, stated);
        // The units are read in the order of `columns`, which must match the book column indexes
        // that RowChecks uses, kTitle and so on.
        const StoredValue values[kBookColumns] = {StoredValue(stored->units(0)), StoredValue(stored->units(1)),
                                                  StoredValue(stored->units(2)), StoredValue(stored->units(3)),
                                                  StoredValue(stored->units(4))};
        // Rows are numbered from 1, and `number` ends as the count of rows read.
        rows.row(++number, values);
      }
      rows.finish<StoredValue>(check, number);
    } else {
      for (auto cursor = connection->run({names::table(), columns, {}}); !cursor->atEnd(); cursor->next()) {
        // This path has no stated count, so progress gets -1 for the total.
        if (progress && (number & kRowsPerProgress) == 0) progress(number, -1);
        const GbkValue values[kBookColumns] = {GbkValue(cursor->text(0)), GbkValue(cursor->text(1)),
                                               GbkValue(cursor->text(2)), GbkValue(cursor->text(3)),
                                               GbkValue(cursor->text(4))};
        rows.row(++number, values);
      }
      rows.finish<GbkValue>(check, number);
    }
    check.rows = number;
    check.rowsChecked = true;
    // A last call where read equals total, so a progress display can end at its full count.
    if (progress) progress(number, static_cast<std::int64_t>(number));
  }
  connection.reset();

  // Waits for the reads started above; under the deferred fallback, this is where they run.
  const FileReads reads = fileReads.get();
  const SeparatorSearch& separators = reads.separators;
  if (separators.count) {
    FindingBuilder found("separator-inside", maxExamples);
    for (std::uint64_t i = 0; i < separators.count; ++i) {
      // Offsets are kept only up to maxExamples, while count covers every separator, so the rest
      // are counted without examples.
      if (i < separators.offsets.size())
        found.add(
            {"at byte " + std::to_string(separators.offsets[i]), Json::object().set("offset", separators.offsets[i])});
      else
        found.countOnly();
    }
    check.errors.push_back(found.done("holds the package separator \"aaaaaxxxx\" " +
                                      plural(separators.count, "time", "times") +
                                      ": a reader's refresh would cut the catalogue short at the first one"));
  }

  // A table the install check reads whole, and finds no row in, is truly empty.
  if (reads.installable && check.rowsChecked && check.rows == 0)
    check.errors.push_back(plainFinding("no-books", "table " + table +
                                                        " holds no book: installed, it would empty every "
                                                        "reader's lists"));
  // This error is raised even when the row checks found nothing wrong.
  if (!reads.installable)
    check.errors.push_back(plainFinding("install-check", "the refresh's own check refuses it: table " + table +
                                                             " cannot be read whole (a damaged or cut-off file)"));
  return check;
}

}  // namespace tomeferry::publish
