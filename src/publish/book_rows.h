#pragma once
// The checks a book list's rows go through before a catalogue is written from them: what
// `check` finds row by row in a catalogue, named by the list's line, and what an Access table
// cannot take.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "publish/access_catalogue_writer.h"
#include "publish/findings.h"

namespace tomeferry::publish {

// Checked UTF-8 to UTF-16 units, into `out`.
void utf16FromUtf8(std::string_view utf8, std::u16string& out);

// Where each of the five columns is in a list's records, from its header.
struct BookColumns {
  std::size_t fields = 0;                   // fields of the header
  std::ptrdiff_t place[kBookColumns] = {};  // -1: the list has no such column
};

// Reads the header's names; throws BookListError when one of the columns a reader needs is
// missing or named twice.
BookColumns columnsFromHeader(const std::vector<std::string_view>& header, std::uint64_t line);

class BookRowChecks {
 public:
  BookRowChecks(std::size_t examples, bool strict);
  // One record; false when it cannot become a row (its fields do not match the header).
  bool row(std::uint64_t line, const std::vector<std::string_view>& fields, const BookColumns& columns);
  // After the last record.
  void finish(const BookColumns& columns);

  std::uint64_t rows() const { return rows_; }
  bool memoAddress() const { return memoAddress_; }
  // The file's pages as the rows so far would take them.
  std::uint64_t filePages() const { return (memoAddress_ ? memoFill_ : textFill_).filePages(); }
  std::uint64_t smallestFilePages() const { return textFill_.filePages(); }
  const std::vector<std::size_t>& categoryRows() const { return categories_; }
  std::uint64_t uncategorised() const { return uncategorised_.count(); }
  std::vector<Finding> errors, warnings;

 private:
  FindingBuilder ragged_, noTitle_, noAddress_, control_, tooLong_, rowTooLong_, uncategorised_, address_, blanks_;
  bool strict_;
  std::uint64_t rows_ = 0;
  bool memoAddress_ = false;
  PageFill textFill_, memoFill_;
  std::vector<std::size_t> categories_;
  std::u16string units_[kBookColumns];
  std::string row_;
};

// The five values of a record, as a row's UTF-16 units, into `units`.
void rowUnits(const std::vector<std::string_view>& fields, const BookColumns& columns,
              std::u16string (&units)[kBookColumns]);

}  // namespace tomeferry::publish
