/*
 * Turns the records of a book list into the catalogue's five columns and checks each row before
 * anything is written. columnsFromHeader fixes which field feeds which column. For each later
 * record, row() decodes those fields into the UTF-16 units Access stores, adds each fault to its
 * finding, and sizes the row as the writer encodes it. finish() then sorts the findings that were
 * counted into errors and warnings.
 */
#include "publish/book_rows.h"

#include <algorithm>

#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"
#include "publish/book_list.h"
#include "publish/row_values.h"

namespace tomeferry::publish {
namespace {

namespace names = catalogue::names;
using platform::gbkToUtf8;

std::string utf8FromUnits(std::u16string_view units) { return gbkToUtf8(platform::utf16ToGb18030(units)); }

// A text for one line of the terminal: in double quotes, control characters as escapes, at
// most 60 characters of it.
std::string shown(std::u16string_view units) {
  // Cuts at 60 UTF-16 units and marks the cut with "..." after the quotes.
  constexpr std::size_t kShown = 60;
  const bool cut = units.size() > kShown;
  return quoted(platform::utf16ToGb18030(units.substr(0, kShown))) + (cut ? "..." : "");
}

std::string trimmed(std::string_view text) {
  // Spaces, tabs and CRs come off both ends, so a header cell " 书名 " still names its column.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// What makes a text show wrongly in a reader's list: control characters (a line break, a tab)
// and a byte order mark in front, which no list shows.
const char* controlIn(std::u16string_view units) {
  // Only the first reason found is given. A byte order mark counts only in front, and a line break
  // is named before a tab or another control character, DEL (0x7F) included.
  if (!units.empty() && units.front() == 0xFEFF) return "begins with a byte order mark (U+FEFF)";
  for (char16_t c : units) {
    if (c == u'\n' || c == u'\r') return "holds a line break";
    if (c == u'\t') return "holds a tab";
    if (c < 0x20 || c == 0x7F) return "holds a control character";
  }
  return nullptr;
}

}  // namespace

// Decodes without any bounds or validity test, so its input must be UTF-8 already checked, as
// BookListReader's fields are; there a lead byte below 0xE0 is always C2–DF. Past U+FFFF it makes
// a surrogate pair: for U+1F600, 0x1F600 − 0x10000 = 0xF600, giving 0xD800 + 0x3D = 0xD83D and
// 0xDC00 + 0x200 = 0xDE00.
void utf16FromUtf8(std::string_view utf8, std::u16string& out) {
  out.clear();
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = b[i];
    if (c < 0x80) {
      out += static_cast<char16_t>(c);
      ++i;
    } else if (c < 0xE0) {
      out += static_cast<char16_t>((c & 0x1F) << 6 | (b[i + 1] & 0x3F));
      i += 2;
    } else if (c < 0xF0) {
      out += static_cast<char16_t>((c & 0x0F) << 12 | (b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F));
      i += 3;
    } else {
      const std::uint32_t u =
          ((c & 0x07u) << 18 | (b[i + 1] & 0x3Fu) << 12 | (b[i + 2] & 0x3Fu) << 6 | (b[i + 3] & 0x3Fu)) - 0x10000;
      out += static_cast<char16_t>(0xD800 + (u >> 10));
      out += static_cast<char16_t>(0xDC00 + (u & 0x3FF));
      i += 4;
    }
  }
}

// place[c] becomes the header field holding column c, or −1, and header fields naming no column
// are ignored. fields counts every header field for the ragged-row test. A column named twice
// throws, and so does any missing column but 大小, with all the missing names in one message.
BookColumns columnsFromHeader(const std::vector<std::string_view>& header, std::uint64_t line) {
  BookColumns columns;
  columns.fields = header.size();
  std::fill(std::begin(columns.place), std::end(columns.place), -1);
  for (std::size_t f = 0; f < header.size(); ++f) {
    const std::string name = trimmed(header[f]);
    for (std::size_t c = 0; c < kBookColumns; ++c) {
      if (name != gbkToUtf8(bookColumnName(c))) continue;
      if (columns.place[c] >= 0)
        throw BookListError("line " + std::to_string(line) + ": the header names " + name + " twice");
      columns.place[c] = static_cast<std::ptrdiff_t>(f);
    }
  }
  std::string missing;
  for (std::size_t c = 0; c < kBookColumns; ++c)
    if (columns.place[c] < 0 && c != kSize) missing += (missing.empty() ? "" : ", ") + gbkToUtf8(bookColumnName(c));
  if (!missing.empty())
    throw BookListError("line " + std::to_string(line) + ": the header names no column " + missing +
                        " (the first line names the columns: 书名 作者 大小 类型 下载地址, in any order)");
  return columns;
}

void rowUnits(const std::vector<std::string_view>& fields, const BookColumns& columns,
              std::u16string (&units)[kBookColumns]) {
  // A column the header lacks is left empty, which the writer stores as Null.
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    if (columns.place[c] < 0)
      units[c].clear();
    else
      utf16FromUtf8(fields[static_cast<std::size_t>(columns.place[c])], units[c]);
  }
}

// Each finding gets its slug and how many examples it keeps. categories_ counts the books in each
// catalogue category, by the index that category() gives.
BookRowChecks::BookRowChecks(std::size_t examples, bool strict)
    : ragged_("ragged-lines", examples),
      noTitle_("no-title", examples),
      noAddress_("no-address", examples),
      control_("control-characters", examples),
      tooLong_("texts-too-long", examples),
      rowTooLong_("rows-too-long", examples),
      uncategorised_("uncategorised-books", examples),
      address_("addresses-not-opened", examples),
      blanks_("outer-blanks", examples),
      strict_(strict),
      categories_(names::categories().size(), 0) {}

// A record whose field count differs from the header's is recorded as ragged, returns false, and
// gets no other check. rows_ counts only the other records.
bool BookRowChecks::row(std::uint64_t line, const std::vector<std::string_view>& fields, const BookColumns& columns) {
  const std::string at = "line " + std::to_string(line);
  if (fields.size() != columns.fields) {
    ragged_.add(
        {at + ": " + plural(fields.size(), "field", "fields") + ", the header has " + std::to_string(columns.fields),
         Json::object().set("line", line).set("fields", fields.size())});
    return false;
  }
  rowUnits(fields, columns, units_);
  ++rows_;
  const auto column = [](std::size_t c) { return gbkToUtf8(bookColumnName(c)); };

  if (units_[kTitle].empty()) noTitle_.add({at, Json::object().set("line", line)});
  if (units_[kAddress].empty()) noAddress_.add({at + ": " + shown(units_[kTitle]), Json::object().set("line", line)});
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    if (const char* what = controlIn(units_[c]))
      control_.add({at + " " + column(c) + " " + what + ": " + shown(units_[c]),
                    Json::object().set("line", line).set("column", column(c))});
    // 下载地址 has no length limit here: a longer address makes its column a Memo below.
    if (c == kAddress) continue;
    // Access counts a Text column's characters in UTF-16 units: one past U+FFFF takes two.
    if (const std::size_t length = units_[c].size(); length > kTextColumnCharacters)
      tooLong_.add({at + " " + column(c) + ": " + std::to_string(length) + " characters, a Text column holds " +
                        std::to_string(kTextColumnCharacters),
                    Json::object().set("line", line).set("column", column(c)).set("characters", length)});
  }

  const StoredValue category(units_[kCategory]);
  // A category named by no known one is kept as an example only while the finding wants one. Past
  // that it is only counted, so no message text is built for it.
  if (const int n = category.category(); n >= 0) {
    ++categories_[static_cast<std::size_t>(n)];
  } else if (uncategorised_.wantsExample()) {
    uncategorised_.add({at + ": " + column(kCategory) + " " + shown(units_[kCategory]),
                        Json::object().set("line", line).set("category", utf8FromUnits(units_[kCategory]))});
  } else {
    uncategorised_.countOnly();
  }
  // An empty address was already reported as missing, so only a given one is tested.
  if (!units_[kAddress].empty() && !StoredValue(units_[kAddress]).webAddress()) {
    if (address_.wantsExample())
      address_.add({at + ": " + shown(units_[kAddress]), Json::object().set("line", line)});
    else
      address_.countOnly();
  }
  for (std::size_t c : {kTitle, kAuthor}) {
    if (!StoredValue(units_[c]).outerBlanks()) continue;
    if (blanks_.wantsExample())
      blanks_.add({at + " " + column(c) + " " + shown(units_[c]), Json::object().set("line", line)});
    else
      blanks_.countOnly();
  }

  // The row as a Text column stores the address; as a Memo the row has 12 bytes more.
  const BookRow row = {units_[0], units_[1], units_[2], units_[3], units_[4]};
  encodeRow(row, false, row_);
  const std::size_t memoBytes = row_.size() + (units_[kAddress].empty() ? 0 : 12);
  const bool longAddress = units_[kAddress].size() > kTextColumnCharacters;
  // Once one address is longer than a Text column holds, memoAddress_ stays set for the rest of
  // the list.
  memoAddress_ = memoAddress_ || longAddress;
  // Each row is judged by the layout its own address needs: a 300-unit address is judged as a
  // Memo, a 200-unit one as Text.
  if ((longAddress ? memoBytes : row_.size()) > kMaxRowBytes)
    rowTooLong_.add({at + ": the row takes " + std::to_string(memoBytes) + " bytes, an Access row at most " +
                         std::to_string(kMaxRowBytes) + " (" + column(kAddress) + " of " +
                         std::to_string(units_[kAddress].size()) + " characters)",
                     Json::object().set("line", line).set("bytes", memoBytes)});
  // Both layouts are tallied for each row, capped at the longest row a page takes, because a later
  // row can still turn the column into a Memo.
  textFill_.add(std::min(row_.size(), kMaxRowBytes));
  memoFill_.add(std::min(memoBytes, kMaxRowBytes));
  return true;
}

void BookRowChecks::finish(const BookColumns& columns) {
  if (ragged_.count())
    errors.push_back(
        ragged_.done(plural(ragged_.count(), "line has", "lines have") + " another number of fields than the header"));
  if (noTitle_.count())
    errors.push_back(
        noTitle_.done(plural(noTitle_.count(), "book has", "books have") + " no " + gbkToUtf8(names::title())));
  if (noAddress_.count())
    errors.push_back(noAddress_.done(plural(noAddress_.count(), "book has", "books have") + " no " +
                                     gbkToUtf8(names::downloadAddress())));
  if (control_.count())
    errors.push_back(
        control_.done(plural(control_.count(), "text holds", "texts hold") +
                      " a line break, a tab or another control character, which a reader's list shows wrongly"));
  if (tooLong_.count())
    errors.push_back(
        tooLong_.done(plural(tooLong_.count(), "text is", "texts are") + " longer than a Text column holds"));
  if (rowTooLong_.count())
    errors.push_back(
        rowTooLong_.done(plural(rowTooLong_.count(), "row is", "rows are") + " longer than an Access row holds"));
  // An empty list is an error only when no ragged line was seen; ragged lines would already
  // explain why no row was kept.
  if (rows_ == 0 && ragged_.count() == 0)
    errors.push_back(
        plainFinding("no-books", "the list holds no book: installed, the catalogue would empty every reader's lists"));
  // Uncategorised books are an error when no book has a known category or in strict mode, and a
  // warning otherwise.
  if (uncategorised_.count())
    (uncategorised_.count() == rows_ || strict_ ? errors : warnings)
        .push_back(uncategorisedBooks(uncategorised_, rows_));
  if (columns.place[kSize] < 0)
    warnings.push_back(plainFinding("missing-size-column", "the list has no column " + gbkToUtf8(names::size()) +
                                                               ": a reader lists every book with a blank size"));
  if (address_.count()) warnings.push_back(unopenedAddresses(address_));
  if (blanks_.count()) warnings.push_back(outerBlanks(blanks_));
}

}  // namespace tomeferry::publish
