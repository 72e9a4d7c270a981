#pragma once
// Writes a catalogue as Access 2000-2003 (Jet 4) lays out a database: the system part of an
// Access-made database first (catalogue_template), then the table 书库 with its five text
// columns, whose rows go to the file page by page as they come. Only a bit per page is kept
// (which pages the table owns), so a catalogue of any size takes the same memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "publish/book_columns.h"

namespace tomeferry::publish {

using BookRow = std::u16string_view[kBookColumns];  // an empty value is stored as Null

// The longest row Jet 4 puts on a page.
inline constexpr std::size_t kMaxRowBytes = 4060;
// Jet 4 addresses at most 2 GiB.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// A value as Jet 4 stores a text: its UTF-16 units, or, for a text whose every unit is one
// byte wide, those bytes after the mark FF FE (Access's "Unicode compression"), when shorter.
void appendStoredText(std::u16string_view text, std::string& out);

// The bytes of a row as stored; `memoAddress` stores 下载地址 as a Memo held in the row.
void encodeRow(const BookRow& row, bool memoAddress, std::string& out);

// Which page each row goes to: rows fill a page from its end, at most 255 to a page.
class PageFill {
 public:
  // True when a row of `bytes` bytes starts a new page.
  bool add(std::size_t bytes);
  // The pages of the whole file once the rows so far are written.
  std::uint64_t filePages() const;

 private:
  std::uint64_t pages_ = 0;
  std::size_t free_ = 0;
  std::size_t rows_ = 0;
};

class AccessCatalogueWriter {
 public:
  // Writes to `fd`, a new empty file opened for reading and writing.
  AccessCatalogueWriter(int fd, bool memoAddress);
  // Throws std::runtime_error when the file cannot be written.
  void add(const BookRow& row);
  // Writes the table definition and the page maps; the file is complete afterwards.
  void finish();
  std::uint64_t rows() const { return rows_; }

 private:
  void flushPage();
  void writePage(std::uint64_t page, const unsigned char* bytes);
  std::vector<unsigned char> tableDefinition() const;
  std::vector<unsigned char> usageMaps(std::uint64_t& nextPage);
  void markFreePages(std::uint64_t filePages);

  int fd_;
  bool memoAddress_;
  std::uint64_t rows_ = 0;
  std::uint64_t nextPage_;              // the page the current one becomes
  std::vector<unsigned char> page_;     // the data page being filled
  std::vector<std::uint16_t> offsets_;  // its rows' places
  PageFill fill_;                       // when the next row needs a new page
  std::size_t rowSpace_ = 0;            // where its next row ends
  std::string row_;
};

}  // namespace tomeferry::publish
