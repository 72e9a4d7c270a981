/*
 * Builds the report's findings: one-line findings without examples, the wording of three kinds
 * shared by book lists and catalogues, terminal quoting of GBK texts, and the JSON array of
 * findings. Counts come from a FindingBuilder the caller has filled, and done() hands over its
 * finding.
 */
#include "publish/findings.h"

#include <cstdio>

#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"

namespace tomeferry::publish {

Finding plainFinding(std::string kind, std::string summary) {
  Finding finding;
  finding.kind = std::move(kind);
  finding.summary = std::move(summary);
  finding.count = 1;
  return finding;
}

Finding uncategorisedBooks(FindingBuilder& found, std::uint64_t books) {
  const std::string category = platform::gbkToUtf8(catalogue::names::category());
  // When the cases equal all the books, e.g. 40 of 40, the finding is reported under the kind
  // no-book-listed instead.
  if (found.count() == books)
    return found.done("every book (" + plural(books, "book", "books") + ") has a " + category +
                          " outside the sixteen categories: a reader would list none of them",
                      "no-book-listed");
  return found.done(plural(found.count(), "book has", "books have") + " a " + category +
                    " outside the sixteen categories and will never be listed");
}

Finding unopenedAddresses(FindingBuilder& found) {
  return found.done(plural(found.count(), "address", "addresses") +
                    " will not be opened: a reader opens only http://, https:// and ftp:// addresses");
}

Finding outerBlanks(FindingBuilder& found) {
  return found.done(plural(found.count(), "title or author begins", "titles or authors begin") +
                    " or ends with a blank: a search finds it only when typed with the blank");
}

std::string quoted(const std::string& gbk) {
  std::string out = "\"";
  // Escapes are chosen on the UTF-8 bytes. Bytes of 0x80 and above are copied unchanged, so
  // multibyte characters stay whole, and other control bytes appear as escapes such as \x01.
  for (unsigned char c : platform::gbkToUtf8(gbk)) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

Json findingsJson(const std::vector<Finding>& findings) {
  Json array = Json::array();
  for (const Finding& finding : findings) {
    Json examples = Json::array();
    // Only each example's data goes into the JSON; its text line is for the terminal.
    for (const Example& example : finding.examples) examples.push(example.data);
    array.push(Json::object()
                   .set("kind", finding.kind)
                   .set("message", finding.summary)
                   .set("count", finding.count)
                   .set("examples", std::move(examples)));
  }
  return array;
}

}  // namespace tomeferry::publish
