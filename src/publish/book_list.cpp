/*
 * Reads a book list as a stream of records. A 1 MiB buffer is refilled from the ByteSource, and
 * each new stretch is checked as UTF-8 before any of it is parsed. The TSV or CSV parser then
 * copies one record's text into record_, with ends_ marking where each field stops, and next()
 * turns those ends into the string_views of fields(). Buffer offsets count from the buffer's
 * front; consumedBefore_ adds the bytes shifted out, so an error can name a line and a byte of the
 * whole file.
 */
#include "publish/book_list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tomeferry::publish {
namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
// No row of a catalogue comes near this; a longer record is a broken file, not a book.
constexpr std::size_t kMaxRecordBytes = 1 << 20;

std::string lineText(std::uint64_t line) { return "line " + std::to_string(line); }

std::string hexByte(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

}  // namespace

// Retries a read cut short by a signal (EINTR). Any other failure becomes a BookListError with the
// system's message, and a 0 from read passes through as the end.
ByteSource fileSource(int fd) {
  return [fd](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw BookListError(std::string("cannot be read: ") + std::strerror(errno));
    }
  };
}

BookListFormat formatFromName(const std::string& path, std::string_view firstBytes) {
  // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The name must be longer than the ending, so a file called just ".csv" falls through to the
  // header test.
  const auto endsWith = [&name](std::string_view end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(".csv")) return BookListFormat::Csv;
  if (endsWith(".tsv") || endsWith(".tab") || endsWith(".txt")) return BookListFormat::Tsv;
  // Only the first line's bytes are looked at; with no newline among firstBytes, all of them count
  // as the header.
  const std::string_view header = firstBytes.substr(0, firstBytes.find('\n'));
  return header.find('\t') != std::string_view::npos ? BookListFormat::Tsv : BookListFormat::Csv;
}

BookListReader::BookListReader(ByteSource source, BookListFormat format)
    : source_(std::move(source)), format_(format), buffer_(kBufferBytes) {}

// The byte is given within its line: with the line starting at file offset 100 and the bad byte at
// 104, the message says byte 5. The UTF-16 hint is given only when FF FE or FE FF are the file's
// first two bytes.
void BookListReader::invalidUtf8(std::size_t at) const {
  const std::uint64_t offset = consumedBefore_ + at;
  const auto byte = static_cast<unsigned char>(buffer_[at]);
  std::string hint = " (a GBK or GB18030 file? save the list as UTF-8)";
  if (offset == 0 && end_ - at >= 2 &&
      ((byte == 0xFF && static_cast<unsigned char>(buffer_[at + 1]) == 0xFE) ||
       (byte == 0xFE && static_cast<unsigned char>(buffer_[at + 1]) == 0xFF)))
    hint = " (it is UTF-16: save the list as UTF-8)";
  throw BookListError(lineText(linesChecked_ + 1) + ", byte " + std::to_string(offset - checkedLineStart_ + 1) +
                      ": not UTF-8, byte " + hexByte(byte) + hint);
}

// Checks [from, to) and counts line breaks as it goes, so invalidUtf8 can name the line even when
// the fault lies far ahead of parsing.
void BookListReader::check(std::size_t from, std::size_t to, bool atEnd) {
  const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
  std::size_t i = from;
  while (i < to) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      if (c == '\n') {
        ++linesChecked_;
        checkedLineStart_ = consumedBefore_ + i + 1;
      }
      ++i;
      continue;
    }
    std::size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    // Lead bytes 80–C1 and F5–FF are refused. The narrower second-byte range refuses overlong
    // forms (E0, F0), surrogates (ED) and code points past U+10FFFF (F4).
    if (c >= 0xC2 && c <= 0xDF)
      n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      n = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4)
      n = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    else
      invalidUtf8(i);
    // A character cut off by the end of what has been read leaves checked_ at its lead byte, so
    // the next call checks it whole. At the end of the input it can never be completed, so it is
    // an error.
    for (std::size_t k = 1; k < n; ++k) {
      if (i + k >= to) {
        if (atEnd) invalidUtf8(i);
        checked_ = i;  // the rest of the character is still to come
        return;
      }
      const unsigned char next = b[i + k];
      if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) invalidUtf8(i);
    }
    i += n;
  }
  checked_ = i;
}

// Loops until a checked byte lies at pos_ or the input ends. Parsed bytes are shifted out first so
// a read gets the most room, and checked_ and end_ move with them. The check restarts at checked_,
// which lies before the old end_ when a character was cut.
bool BookListReader::fill() {
  while (pos_ >= checked_) {
    if (atEnd_) return false;
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      consumedBefore_ += pos_;
      end_ -= pos_;
      checked_ -= pos_;
      pos_ = 0;
    }
    const std::size_t n = source_(buffer_.data() + end_, buffer_.size() - end_);
    if (n == 0) atEnd_ = true;
    end_ += n;
    check(checked_, end_, atEnd_);
  }
  return true;
}

bool BookListReader::next() {
  // At least three bytes are read first, so a UTF-8 byte order mark can be seen and skipped. They
  // are checked here so that fill() finds them already valid.
  if (!started_) {
    started_ = true;
    // The byte order mark, when the first bytes hold it.
    while (!atEnd_ && end_ < 3) {
      const std::size_t n = source_(buffer_.data() + end_, buffer_.size() - end_);
      if (n == 0) atEnd_ = true;
      end_ += n;
    }
    check(0, end_, atEnd_);
    if (end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  }
  for (;;) {
    // A record that is one empty field is skipped just below: an empty line or, in CSV, also a
    // line holding only "".
    const bool got = format_ == BookListFormat::Tsv ? nextTsv() : nextCsv();
    if (!got) return false;
    // A line with nothing on it is no record.
    if (ends_.size() == 1 && ends_[0] == 0) continue;
    fields_.clear();
    std::size_t start = 0;
    for (std::size_t end : ends_) {
      fields_.emplace_back(record_.data() + start, end - start);
      start = end;
    }
    return true;
  }
}

// Copies one line, without its newline, into record_ chunk by chunk across refills; recordLine_
// keeps the line it began on for messages. A last line with no newline ends when fill() finds the
// end.
bool BookListReader::nextTsv() {
  record_.clear();
  ends_.clear();
  if (!fill()) return false;
  recordLine_ = line_;
  while (fill()) {
    const char* at = buffer_.data() + pos_;
    const std::size_t available = checked_ - pos_;
    const auto* newline = static_cast<const char*>(std::memchr(at, '\n', available));
    const std::size_t take = newline ? static_cast<std::size_t>(newline - at) : available;
    record_.append(at, take);
    pos_ += take;
    if (record_.size() > kMaxRecordBytes)
      throw BookListError(lineText(recordLine_) + ": longer than 1 MiB, which no book's line is");
    if (newline) {
      ++pos_;
      ++line_;
      break;
    }
  }
  if (!record_.empty() && record_.back() == '\r') record_.pop_back();
  for (std::size_t i = 0; i < record_.size(); ++i)
    if (record_[i] == '\t') ends_.push_back(i);
  // Fields are cut at the tabs: the ends stored are where each field's text stops.
  std::string joined;
  // The tabs are dropped and ends_ becomes the cumulative field ends. For example, a<tab>bc<tab>
  // gives "abc" with ends 1, 3, 3: the fields a, bc and an empty last one.
  joined.reserve(record_.size());
  std::size_t start = 0;
  std::vector<std::size_t> ends;
  for (std::size_t tab : ends_) {
    joined.append(record_, start, tab - start);
    ends.push_back(joined.size());
    start = tab + 1;
  }
  joined.append(record_, start, std::string::npos);
  ends.push_back(joined.size());
  record_.swap(joined);
  ends_.swap(ends);
  return true;
}

// A byte-by-byte state machine. Quoted copies everything, newlines included, until a quote;
// AfterQuote then tells a doubled quote from the field's end. AfterQuoteReturn accepts only the LF
// of a CRLF after a closing quote.
bool BookListReader::nextCsv() {
  record_.clear();
  ends_.clear();
  if (!fill()) return false;
  recordLine_ = line_;
  enum { FieldStart, Unquoted, Quoted, AfterQuote, AfterQuoteReturn } state = FieldStart;
  std::size_t fieldStart = 0;
  // The line a quoted field opened on, so an unclosed quote is reported where it began, not at the
  // end of the file.
  std::uint64_t quoteLine = 0;
  const auto endField = [&] {
    ends_.push_back(record_.size());
    fieldStart = record_.size();
  };
  for (;;) {
    if (record_.size() > kMaxRecordBytes)
      throw BookListError(lineText(recordLine_) + ": a record longer than 1 MiB, which no book's is");
    // At the end of the input the open field closes the record, so a last line with no newline
    // still counts. A quote that is still open can never close.
    if (!fill()) {
      if (state == Quoted)
        throw BookListError(lineText(quoteLine) +
                            ": a quoted field is never closed (a lone \" in the field? double it)");
      endField();
      return true;
    }
    const char c = buffer_[pos_];
    switch (state) {
      case FieldStart:
        if (c == '"') {
          state = Quoted;
          quoteLine = line_;
          ++pos_;
        } else {
          // The byte is not consumed: Unquoted handles it next, so an empty field ends at once on
          // ',' or a newline.
          state = Unquoted;
        }
        break;
      case Unquoted:
        ++pos_;
        if (c == ',') {
          endField();
          state = FieldStart;
        } else if (c == '\n') {
          ++line_;
          // The CR is dropped only when it is this field's own text; an empty field's back() would
          // be the previous field's last byte.
          if (record_.size() > fieldStart && record_.back() == '\r') record_.pop_back();
          endField();
          return true;
        } else if (c == '"') {
          throw BookListError(lineText(line_) +
                              ": a \" inside a field that does not begin with one (quote the whole "
                              "field and double the \" in it)");
        } else {
          record_ += c;
        }
        break;
      case Quoted:
        ++pos_;
        if (c == '"') {
          state = AfterQuote;
        } else {
          if (c == '\n') ++line_;
          record_ += c;
        }
        break;
      case AfterQuote:
      case AfterQuoteReturn:
        ++pos_;
        if (c == '"' && state == AfterQuote) {
          record_ += '"';
          state = Quoted;
        } else if (c == ',' && state == AfterQuote) {
          endField();
          state = FieldStart;
        } else if (c == '\r' && state == AfterQuote) {
          state = AfterQuoteReturn;
        } else if (c == '\n') {
          ++line_;
          endField();
          return true;
        } else {
          throw BookListError(lineText(line_) +
                              ": text after the closing \" of a field (a \" inside a quoted field "
                              "is written twice)");
        }
        break;
    }
  }
}

}  // namespace tomeferry::publish
