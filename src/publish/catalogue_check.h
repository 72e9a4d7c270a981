#pragma once
// What a reader's program will make of a catalogue file, found before any reader meets it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/findings.h"

namespace tomeferry::publish {

struct CategoryCount {
  std::string name;  // GBK
  std::size_t rows = 0;
};

struct CatalogueCheck {
  std::string path;
  std::uint64_t fileSize = 0;
  bool rowsChecked = false;  // false when the file or its table could not be read row by row
  std::size_t rows = 0;
  std::vector<CategoryCount> categories;  // the sixteen, in list order
  std::size_t uncategorised = 0;          // rows listed under none of them
  std::vector<Finding> errors;            // the reader would refuse or misread the file
  std::vector<Finding> warnings;          // the reader takes it, but some books suffer

  bool ok() const { return errors.empty(); }
};

// Hears how far the row checks have come: rows read, and the rows the table says it holds
// (-1 when it does not say). Called now and then, not for every row.
using CheckProgress = std::function<void(std::size_t rows, std::int64_t statedRows)>;

// Reads the catalogue at `path` as a reader's program does and as its refresh checks a
// download. At most `maxExamples` examples are kept per kind of finding.
CatalogueCheck checkCatalogue(const std::string& path, std::size_t maxExamples, const CheckProgress& progress = {});

// Why `path` cannot even be read as a file ("no such file", "is a directory", ...), or "" when it can.
std::string unreadableFileReason(const std::string& path);

}  // namespace tomeferry::publish
