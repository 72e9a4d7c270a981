#pragma once
// A publisher's book list: TSV or CSV (RFC 4180), UTF-8 with or without a byte order mark, a
// header line naming the columns. The bytes come from anyone's spreadsheet or script, so
// nothing is assumed of them: every fault is a BookListError naming the line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tomeferry::publish {

enum class BookListFormat { Tsv, Csv };

// A fault that stops the reading; the message is one line ("line 3, byte 7: ...").
class BookListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Gives the next bytes into `buffer` (at most `size`), 0 at the end; throws on a read error.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads `fd` until its end.
ByteSource fileSource(int fd);

class BookListReader {
 public:
  BookListReader(ByteSource source, BookListFormat format);
  // The next record: the header first. False at the end of the input.
  bool next();
  // The record's fields, valid until the next call of next(); checked UTF-8, the byte order
  // mark taken off.
  const std::vector<std::string_view>& fields() const { return fields_; }
  // The line the record begins on, from 1.
  std::uint64_t line() const { return recordLine_; }
  // Bytes read so far.
  std::uint64_t bytesRead() const { return consumedBefore_ + pos_; }

 private:
  bool fill();  // more checked bytes after pos_; false at the end
  void check(std::size_t from, std::size_t to, bool atEnd);
  [[noreturn]] void invalidUtf8(std::size_t at) const;
  bool nextTsv();
  bool nextCsv();

  ByteSource source_;
  BookListFormat format_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;      // next byte to parse
  std::size_t checked_ = 0;  // bytes before this one are valid UTF-8
  std::size_t end_ = 0;      // bytes in the buffer
  bool atEnd_ = false;
  bool started_ = false;
  std::uint64_t consumedBefore_ = 0;    // bytes dropped from the buffer's front
  std::uint64_t line_ = 1;              // the line pos_ is on
  std::uint64_t linesChecked_ = 0;      // line breaks among the checked bytes
  std::uint64_t checkedLineStart_ = 0;  // file offset of the line the check is on
  std::uint64_t recordLine_ = 0;
  std::string record_;  // the record's unquoted text
  std::vector<std::size_t> ends_;
  std::vector<std::string_view> fields_;
};

// The format a file's name says (".csv", ".tsv", ".tab", ".txt"), or, for any other name and
// for standard input, the header line's: a tab makes it TSV.
BookListFormat formatFromName(const std::string& path, std::string_view firstBytes);

}  // namespace tomeferry::publish
