#pragma once
// A catalogue's table as readers meet it, held whole for comparing with another: every row's
// five texts (GBK) in table order, in one arena, and each title and author pair once, with the
// first row that has it (the row whose address a reader's download opens) and how many rows
// have it. Read in one pass with the reader's own row reading.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "publish/book_columns.h"

namespace tomeferry::publish {

class CatalogueBooks {
 public:
  using Column = BookColumn;
  using enum BookColumn;
  using Row = std::uint32_t;   // a row's position in table order, from 0
  using Book = std::uint32_t;  // a pair's position in the order of its first rows, from 0

  // How far a read has come, for a progress line drawn on another thread.
  struct Progress {
    std::atomic<std::size_t> rows{0};
    std::atomic<std::size_t> statedRows{0};  // what the table's definition says; 0 while unknown
  };

  // The catalogue at `path`. `problem` is empty when it was read whole; otherwise it says, as the
  // end of a sentence naming the file, why it could not be ("is not an Access (.mdb) file ...").
  struct Reading {
    std::shared_ptr<const CatalogueBooks> books;
    std::string problem;
  };
  static Reading read(const std::string& path, Progress* progress = nullptr);

  std::size_t rowCount() const { return rows_.size(); }
  std::string_view text(Row row, Column column) const {
    const RowTexts& r = rows_[row];
    const char* at = r.start;
    for (int c = 0; c < column; ++c) at += r.lengths[c];
    return {at, r.lengths[column]};
  }
  // Rows per category, the sixteen in list order, and rows in none of them.
  const std::vector<std::size_t>& categoryRows() const { return categoryRows_; }
  std::size_t uncategorisedRows() const { return uncategorised_; }

  std::size_t bookCount() const { return firstRows_.size(); }
  Row firstRow(Book book) const { return firstRows_[book]; }
  std::uint32_t rowsOf(Book book) const { return copies_[book]; }
  // The book of this catalogue that has the title and author of `book` of `other`.
  std::optional<Book> find(const CatalogueBooks& other, Book book) const {
    return find(other, other.firstRows_[book], other.hashes_[book]);
  }
  // Pairs that more than one row has, and the rows past each one's first.
  std::size_t repeatedBooks() const { return repeatedBooks_; }
  std::size_t extraRows() const { return rows_.size() - firstRows_.size(); }

  // Equal for two catalogues whose rows hold the same five texts in the same order.
  std::uint64_t fingerprint() const { return fingerprint_; }

 private:
  struct RowTexts {
    const char* start;
    std::uint32_t lengths[kBookColumns];
  };
  struct Slot {
    std::uint32_t hash = 0;  // the pair's hash: places it, and most other pairs differ here already
    std::uint32_t book = 0;  // book + 1; 0 for an empty slot
  };

  void add(const std::string_view (&values)[kBookColumns]);
  char* room(std::size_t bytes);
  void reserve(std::size_t rows);
  void grow(std::size_t slots);
  std::uint32_t pairHash(Row row) const;
  std::optional<Book> find(const CatalogueBooks& other, Row row, std::uint32_t hash) const;

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkSize_ = 0;
  std::size_t chunkUsed_ = 0;
  std::vector<RowTexts> rows_;
  std::vector<std::size_t> categoryRows_;
  std::size_t uncategorised_ = 0;
  std::vector<Row> firstRows_;
  std::vector<std::uint32_t> copies_;
  std::vector<std::uint32_t> hashes_;  // each pair's hash
  std::size_t repeatedBooks_ = 0;
  std::vector<Slot> slots_;  // kept at most half full
  std::uint64_t fingerprint_ = 0;
};

class ProgressLine;

// Reads the catalogues at `paths` side by side, each on a thread of its own, under one progress
// line on a terminal when `showProgress`.
std::vector<CatalogueBooks::Reading> readCatalogueBooks(const std::vector<std::string>& paths, bool showProgress);
// The same under `line`, made before the library's messages were quieted (a line made while they
// are finds no terminal).
std::vector<CatalogueBooks::Reading> readCatalogueBooks(const std::vector<std::string>& paths, ProgressLine& line);

}  // namespace tomeferry::publish
