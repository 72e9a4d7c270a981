#pragma once
// What a command found, as errors (the command fails) and warnings (it reports and goes on).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "publish/json.h"

namespace tomeferry::publish {

// "1 book", "3 books": a count with its noun.
inline std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Example {
  std::string text;  // one line, UTF-8
  Json data;         // the same as an object, for --json
};

struct Finding {
  std::string kind;     // stable name for scripts, e.g. "duplicate-books"
  std::string summary;  // one line, UTF-8
  std::size_t count = 0;
  std::vector<Example> examples;  // the first ones, at most the limit asked for
};

// Collects the cases of one kind, keeping only the first `limit` examples.
class FindingBuilder {
 public:
  FindingBuilder(std::string kind, std::size_t limit) : limit_(limit) { finding_.kind = std::move(kind); }
  void add(Example example) {
    ++finding_.count;
    if (finding_.examples.size() < limit_) finding_.examples.push_back(std::move(example));
  }
  // Counts a case without building its example (cheap for the common case past the limit).
  bool wantsExample() const { return finding_.examples.size() < limit_; }
  void countOnly() { ++finding_.count; }
  std::size_t count() const { return finding_.count; }
  Finding done(std::string summary) {
    finding_.summary = std::move(summary);
    return std::move(finding_);
  }
  // The same, reported under another kind: the cases turned out to be a fault of another weight.
  Finding done(std::string summary, std::string kind) {
    finding_.kind = std::move(kind);
    return done(std::move(summary));
  }

 private:
  Finding finding_;
  std::size_t limit_;
};

// One error or warning without examples.
Finding plainFinding(std::string kind, std::string summary);

// What a book list and a catalogue can both hold, worded once. Books whose 类型 is none of the
// sixteen: when that is every one of the `books`, the finding is "no-book-listed".
Finding uncategorisedBooks(FindingBuilder& found, std::uint64_t books);
// Addresses a reader would not open, and titles or authors with a blank at either end.
Finding unopenedAddresses(FindingBuilder& found);
Finding outerBlanks(FindingBuilder& found);

// A GBK text for one line of the terminal: UTF-8 in double quotes, with line breaks, tabs and
// other control characters shown as escapes.
std::string quoted(const std::string& gbk);

// The findings as a JSON array.
Json findingsJson(const std::vector<Finding>& findings);

}  // namespace tomeferry::publish
