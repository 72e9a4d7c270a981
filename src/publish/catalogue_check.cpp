#include "publish/catalogue_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_names.h"
#include "platform/catalogue_driver.h"
#include "platform/opener.h"
#include "platform/text_encoding.h"
#include "publish/gbk_characters.h"
#include "publish/quiet_library_messages.h"
#include "publish/separator_search.h"

namespace tomeferry::publish {
namespace {

namespace names = catalogue::names;
using platform::gbkToUtf8;

// The columns the program reads, in the order the scan reads them.
enum Column { kTitle, kAuthor, kSize, kCategory, kAddress, kColumns };

const std::string& columnName(int column) {
  switch (column) {
    case kTitle: return names::title();
    case kAuthor: return names::author();
    case kSize: return names::size();
    case kCategory: return names::category();
    default: return names::downloadAddress();
  }
}

// Longer than any Text column holds: a value past this cannot have come from one.
constexpr std::size_t kTextColumnMax = 255;

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

Json rowJson(std::size_t row, const std::string& title) {
  return Json::object().set("row", row).set("title", gbkToUtf8(title));
}

std::string rowText(std::size_t row, const std::string& title) {
  return "row " + std::to_string(row) + " " + quoted(title);
}

struct Duplicate {
  std::vector<std::size_t> rows;
};

class RowChecks {
 public:
  RowChecks(const std::vector<platform::ColumnDescription>& columns, std::size_t limit)
      : uncategorised_("uncategorised-books", limit),
        emptyTitle_("empty-titles", limit),
        address_("addresses-not-opened", limit),
        blanks_("outer-blanks", limit),
        tooLong_("texts-too-long", limit),
        limit_(limit) {
    const auto& categories = names::categories();
    for (std::size_t i = 0; i < categories.size(); ++i) categoryIndex_.emplace(categories[i], i);
    counts_.assign(categories.size(), 0);
    for (int c = 0; c < kColumns; ++c) {
      for (const auto& column : columns) {
        if (column.name != columnName(c)) continue;
        if (column.isText) maxCharacters_[c] = column.maxCharacters ? column.maxCharacters : kTextColumnMax;
      }
    }
  }

  void row(std::size_t number, const platform::Cursor& cursor) {
    const std::string& title = cursor.text(kTitle);
    const std::string& author = cursor.text(kAuthor);
    const std::string& category = cursor.text(kCategory);
    const std::string& address = cursor.text(kAddress);

    const auto found = categoryIndex_.find(category);
    if (found != categoryIndex_.end()) {
      ++counts_[found->second];
    } else if (uncategorised_.wantsExample()) {
      uncategorised_.add({rowText(number, title) + ": " + gbkToUtf8(names::category()) + " " + quoted(category),
                          rowJson(number, title).set("category", gbkToUtf8(category))});
    } else {
      uncategorised_.countOnly();
    }

    if (title.empty()) emptyTitle_.add({"row " + std::to_string(number), Json::object().set("row", number)});

    if (!platform::isWebAddress(address)) {
      if (address_.wantsExample())
        address_.add({rowText(number, title) + ": " + quoted(address),
                      rowJson(number, title).set("address", gbkToUtf8(address))});
      else
        address_.countOnly();
    }

    for (int c : {kTitle, kAuthor}) {
      const std::string& text = cursor.text(c);
      if (!hasOuterBlanks(text)) continue;
      if (blanks_.wantsExample())
        blanks_.add({"row " + std::to_string(number) + " " + gbkToUtf8(columnName(c)) + " " + quoted(text),
                     Json::object().set("row", number).set("column", gbkToUtf8(columnName(c))).set("text", gbkToUtf8(text))});
      else
        blanks_.countOnly();
    }

    for (int c = 0; c < kColumns; ++c) {
      const std::string& text = cursor.text(c);
      // Every GBK character takes at least one byte: short texts need no counting.
      if (maxCharacters_[c] == 0 || text.size() <= maxCharacters_[c]) continue;
      const std::size_t characters = gbkCharacterCount(text);
      if (characters <= maxCharacters_[c]) continue;
      const std::string column = gbkToUtf8(columnName(c));
      tooLong_.add({"row " + std::to_string(number) + " " + column + ": " + std::to_string(characters) +
                        " characters, the column holds " + std::to_string(maxCharacters_[c]),
                    Json::object().set("row", number).set("column", column).set("characters", characters)
                        .set("limit", maxCharacters_[c])});
    }

    std::string key;
    key.reserve(title.size() + author.size() + 1);
    key.append(title).push_back('\0');
    key.append(author);
    auto [entry, inserted] = books_.try_emplace(std::move(key), number, 0);
    if (!inserted) {
      if (entry->second.second == 0) {
        duplicates_.push_back({{entry->second.first}});
        entry->second.second = duplicates_.size();
      }
      duplicates_[entry->second.second - 1].rows.push_back(number);
    }
  }

  void finish(CatalogueCheck& check) {
    const auto& categories = names::categories();
    for (std::size_t i = 0; i < categories.size(); ++i) check.categories.push_back({categories[i], counts_[i]});
    check.uncategorised = uncategorised_.count();

    if (uncategorised_.count())
      check.warnings.push_back(uncategorised_.done(
          plural(uncategorised_.count(), "book has", "books have") + " a " + gbkToUtf8(names::category()) +
          " outside the sixteen categories and will never be listed"));
    if (emptyTitle_.count())
      check.warnings.push_back(emptyTitle_.done(plural(emptyTitle_.count(), "book has", "books have") + " an empty " +
                                                gbkToUtf8(names::title())));
    if (address_.count())
      check.warnings.push_back(address_.done(
          plural(address_.count(), "address", "addresses") +
          " will not be opened: a reader opens only http://, https:// and ftp:// addresses"));

    FindingBuilder duplicates("duplicate-books", limit_);
    for (const Duplicate& duplicate : duplicates_) {
      if (!duplicates.wantsExample()) {
        duplicates.countOnly();
        continue;
      }
      std::string text = "rows";
      Json rows = Json::array();
      for (std::size_t r : duplicate.rows) {
        text += " " + std::to_string(r);
        rows.push(r);
      }
      duplicates.add({text, Json::object().set("rows", std::move(rows))});
    }
    // Names of the duplicated books are filled in from the keys.
    if (!duplicates_.empty()) {
      std::vector<const std::string*> keys(duplicates_.size());
      for (const auto& [key, value] : books_)
        if (value.second) keys[value.second - 1] = &key;
      Finding finding = duplicates.done(plural(duplicates_.size(), "title and author pair occurs", "title and author pairs occur") +
                                        " more than once: only the first row's address is ever opened");
      for (std::size_t i = 0; i < finding.examples.size(); ++i) {
        const std::string& key = *keys[i];
        const std::size_t zero = key.find('\0');
        const std::string title = key.substr(0, zero), author = key.substr(zero + 1);
        finding.examples[i].text = quoted(title) + " by " + quoted(author) + ": " + finding.examples[i].text;
        finding.examples[i].data.set("title", gbkToUtf8(title)).set("author", gbkToUtf8(author));
      }
      check.warnings.push_back(std::move(finding));
    }

    if (blanks_.count())
      check.warnings.push_back(blanks_.done(plural(blanks_.count(), "title or author begins", "titles or authors begin") +
                                            " or ends with a blank: a search finds it only when typed with the blank"));
    if (tooLong_.count())
      check.warnings.push_back(tooLong_.done(plural(tooLong_.count(), "text is", "texts are") +
                                             " longer than the column's type usually holds"));
  }

 private:
  FindingBuilder uncategorised_, emptyTitle_, address_, blanks_, tooLong_;
  std::size_t limit_;
  std::unordered_map<std::string, std::size_t> categoryIndex_;
  std::vector<std::size_t> counts_;
  std::size_t maxCharacters_[kColumns] = {};
  // title + zero byte + author -> (first row, 1 + index into duplicates_ or 0)
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> books_;
  std::vector<Duplicate> duplicates_;
};

void checkColumns(const std::vector<platform::ColumnDescription>& columns, std::size_t limit, CatalogueCheck& check,
                  bool& complete) {
  FindingBuilder missing("missing-columns", limit);
  FindingBuilder notText("columns-not-text", limit);
  std::string missingNames;
  for (int c = 0; c < kColumns; ++c) {
    const std::string name = gbkToUtf8(columnName(c));
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const platform::ColumnDescription& d) { return d.name == columnName(c); });
    if (found == columns.end()) {
      missing.add({name, Json::object().set("column", name)});
      missingNames += (missingNames.empty() ? "" : ", ") + name;
    } else if (!found->isText) {
      notText.add({name + " is " + found->kind, Json::object().set("column", name).set("type", found->kind)});
    }
  }
  complete = missing.count() == 0;
  const std::string table = gbkToUtf8(names::table());
  if (missing.count())
    check.errors.push_back(missing.done("table " + table + " has no column " + missingNames));
  if (notText.count())
    check.warnings.push_back(notText.done(plural(notText.count(), "column is", "columns are") +
                                          " not text; a reader shows the value's text form"));
}

}  // namespace

std::string unreadableFileReason(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "is a directory, not a file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot be read: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

CatalogueCheck checkCatalogue(const std::string& path, std::size_t maxExamples) {
  CatalogueCheck check;
  check.path = path;
  if (std::string reason = unreadableFileReason(path); !reason.empty()) {
    check.errors.push_back(plainFinding("unreadable", reason));
    return check;
  }
  const QuietLibraryMessages quiet;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) check.fileSize = static_cast<std::uint64_t>(info.st_size);

  std::unique_ptr<platform::CatalogueConnection> connection = platform::openCatalogue(path);
  if (!connection) {
    check.errors.push_back(plainFinding("not-access", "is not an Access (.mdb) file, or one too damaged to open"));
    return check;
  }
  const std::string table = gbkToUtf8(names::table());
  if (!connection->hasTable(names::table())) {
    check.errors.push_back(plainFinding("no-table", "has no table " + table));
    return check;
  }

  const SeparatorSearch separators = findSeparators(path, maxExamples);
  if (separators.count) {
    FindingBuilder found("separator-inside", maxExamples);
    for (std::uint64_t i = 0; i < separators.count; ++i) {
      if (i < separators.offsets.size())
        found.add({"at byte " + std::to_string(separators.offsets[i]), Json::object().set("offset", separators.offsets[i])});
      else
        found.countOnly();
    }
    check.errors.push_back(found.done("holds the package separator \"aaaaaxxxx\" " + plural(separators.count, "time", "times") +
                                      ": a reader's refresh would cut the catalogue short at the first one"));
  }

  bool complete = false;
  checkColumns(connection->columns(names::table()), maxExamples, check, complete);

  if (complete) {
    RowChecks rows(connection->columns(names::table()), maxExamples);
    platform::Query query{names::table(), {}, {}};
    for (int c = 0; c < kColumns; ++c) query.columns.push_back(columnName(c));
    std::size_t number = 0;
    for (auto cursor = connection->run(query); !cursor->atEnd(); cursor->next()) rows.row(++number, *cursor);
    check.rows = number;
    check.rowsChecked = true;
    rows.finish(check);
  }
  connection.reset();

  if (!catalogue::isCatalogueFile(path))
    check.errors.push_back(plainFinding("install-check", "the refresh's own check refuses it: table " + table +
                                                             " cannot be read whole (a damaged or cut-off file)"));
  return check;
}

}  // namespace tomeferry::publish
