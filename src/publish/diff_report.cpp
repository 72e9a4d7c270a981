/*
 * Turns a CatalogueDiff and the two catalogues it came from into diff's report: printComparison
 * writes it as text, and setComparisonJson writes the same facts as JSON members. Catalogue texts
 * are GBK. Text lines pass them through quoted and cut long ones near 200 bytes, while JSON values
 * are converted whole with gbkToUtf8. Rows are numbered from 0 inside and shown from 1. The diff
 * carries full counts but only a few example rows of each kind, so each text list ends with how
 * many were left out.
 */
#include "publish/diff_report.h"

#include <cstdio>
#include <ostream>
#include <tuple>
#include <utility>

#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"
#include "publish/findings.h"

namespace tomeferry::publish {
namespace {

namespace names = catalogue::names;
using platform::gbkToUtf8;
using C = CatalogueBooks;

// Bytes of a quoted text shown on a line of the report: a memo address can run to pages.
constexpr std::size_t kMostShownBytes = 200;

// The value quoted for a line of the report, shortened when long.
std::string text(const C& books, C::Row row, C::Column column) {
  // quoted yields UTF-8, so the cut steps back over continuation bytes (10xxxxxx) to the start of
  // a character: if a three-byte character covers bytes 198 to 200, cut falls from 200 to 198 and
  // bytes 0 to 197 are kept.
  const std::string whole = quoted(std::string(books.text(row, column)));
  if (whole.size() <= kMostShownBytes) return whole;
  std::size_t cut = kMostShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
  return whole.substr(0, cut) + "...\" (shortened; --json gives it whole)";
}

std::string book(const C& books, C::Row row) {
  return text(books, row, C::kTitle) + " by " + text(books, row, C::kAuthor);
}

// "row 3 "大主宰" by "天蚕土豆": "玄幻", "6.01MB", "http://...""
std::string rowLine(const C& books, C::Row row) {
  // Rows are 0-based in CatalogueBooks; row 2 is shown as "row 3".
  return "row " + std::to_string(row + 1) + " " + book(books, row) + ": " + text(books, row, C::kCategory) + ", " +
         text(books, row, C::kSize) + ", " + text(books, row, C::kAddress);
}

// Values here are whole rather than shortened as on a text line, and the row is 1-based as in the
// text.
Json rowJson(const C& books, C::Row row) {
  return Json::object()
      .set("row", static_cast<std::size_t>(row) + 1)
      .set("title", gbkToUtf8(books.text(row, C::kTitle)))
      .set("author", gbkToUtf8(books.text(row, C::kAuthor)))
      .set("size", gbkToUtf8(books.text(row, C::kSize)))
      .set("category", gbkToUtf8(books.text(row, C::kCategory)))
      .set("address", gbkToUtf8(books.text(row, C::kAddress)));
}

// count is the full total and shown the number of examples printed: 23 removed with 5 shown adds
// "... and 18 more", and nothing is added when all were shown.
void printMore(std::ostream& out, std::size_t count, std::size_t shown) {
  if (count > shown) out << "    ... and " << (count - shown) << " more (--examples N shows more)\n";
}

// Each side's pairs listed on more than one row.
std::string repeatedText(const C& books) {
  // e.g. two pairs, one listed on three rows and one on two, give "2 pairs (3 rows past the
  // first)".
  if (books.repeatedBooks() == 0) return "none";
  return plural(books.repeatedBooks(), "pair", "pairs") + " (" + plural(books.extraRows(), "row", "rows") +
         " past the first)";
}

Json countedJson(std::size_t count, Json examples) {
  return Json::object().set("count", count).set("examples", std::move(examples));
}

}  // namespace

// An empty whole gives 0.0 rather than dividing by zero; 1 of 3 prints "33.3 %".
std::string percentText(std::size_t part, std::size_t whole) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f %%",
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return buffer;
}

std::string bookCountsText(const ComparedCatalogues& c) {
  const std::size_t before = c.before.rowCount(), after = c.after.rowCount();
  std::string text = plural(after, "book", "books");
  // With no rows before, a share would mean nothing, so the text says so instead.
  if (before > 0)
    text += ", " + percentText(after, before) + " of the " + std::to_string(before) + " before";
  else
    text += "; none before";
  return text;
}

std::string changeCountsText(const ComparedCatalogues& c) {
  const CatalogueDiff& d = c.diff;
  std::string text = std::to_string(d.added) + " added, " + std::to_string(d.removed) + " removed, " +
                     std::to_string(d.changed) + " changed, " + std::to_string(d.unchanged) + " the same";
  if (d.rowsChanged) text += ", " + plural(d.rowsChanged, "pair", "pairs") + " on another number of rows";
  return text;
}

void printComparison(std::ostream& out, const ComparedCatalogues& c) {
  const CatalogueDiff& d = c.diff;
  out << "Books (title and author pairs): " << changeCountsText(c) << '\n';
  // When the books differ, neither sentence is printed; the counts line has already said what
  // changed.
  if (d.identical)
    out << "The rows are the same, in the same order: readers would see no change.\n";
  else if (!d.booksDiffer())
    out << "The same books: the rows differ only in their order or in the later rows of a pair listed more than "
           "once.\n";

  out << "\nBooks per category, before -> after:\n";
  const auto& categories = names::categories();
  for (std::size_t i = 0; i < categories.size(); ++i) {
    // categoryRows is indexed like names::categories(), one count per category on each side.
    const std::size_t before = c.before.categoryRows()[i], after = c.after.categoryRows()[i];
    out << "  " << gbkToUtf8(categories[i]) << ' ' << before << " -> " << after;
    // The difference is taken larger minus smaller so the unsigned subtraction cannot wrap: 12 ->
    // 9 prints "(-3)".
    if (before != after)
      out << " (" << (after > before ? "+" : "-") << (after > before ? after - before : before - after) << ')';
    out << '\n';
  }
  // Rows whose category is in none of the list are counted here, apart from the per-category lines
  // above.
  out << "  in none of them (never listed): " << c.before.uncategorisedRows() << " -> " << c.after.uncategorisedRows()
      << '\n';
  out << "Listed on more than one row (only the first row's address is ever opened): before " << repeatedText(c.before)
      << ", after " << repeatedText(c.after) << '\n';

  if (d.added) {
    out << "\nAdded (" << d.added << "):\n";
    // addedRows holds only the example rows, while d.added is the full count; printMore reports
    // the rest.
    for (C::Row row : d.addedRows) out << "    " << rowLine(c.after, row) << '\n';
    printMore(out, d.added, d.addedRows.size());
  }
  if (d.removed) {
    out << "\nRemoved (" << d.removed << "):\n";
    for (C::Row row : d.removedRows) out << "    " << rowLine(c.before, row) << '\n';
    printMore(out, d.removed, d.removedRows.size());
  }
  if (d.changed) {
    out << "\nChanged (" << d.changed << "), first rows before -> after:\n";
    for (const BookChange& change : d.changes) {
      // Both row numbers are the pair's first rows on each side; the title and author are read
      // from NEW, as the pair is the same on both sides.
      out << "    " << book(c.after, change.after) << ", row " << change.before + 1 << " -> " << change.after + 1
          << ':';
      // The first changed column follows the colon after a blank and later ones follow "; ", so a
      // line reads ": A x -> y; B u -> v".
      const char* separator = " ";
      for (const auto& [changed, column, name] : {std::tuple{change.size, C::kSize, &names::size()},
                                                  std::tuple{change.category, C::kCategory, &names::category()},
                                                  std::tuple{change.address, C::kAddress, &names::downloadAddress()}}) {
        if (!changed) continue;
        out << separator << gbkToUtf8(*name) << ' ' << text(c.before, change.before, column) << " -> "
            << text(c.after, change.after, column);
        separator = "; ";
      }
      out << '\n';
    }
    printMore(out, d.changed, d.changes.size());
  }
  if (d.rowsChanged) {
    out << "\nOn another number of rows (" << d.rowsChanged << "):\n";
    // before and after are row counts, not row numbers, as in "2 rows -> 3"; afterRow only names
    // the book.
    for (const RowsChange& change : d.rowsChanges)
      out << "    " << book(c.after, change.afterRow) << ": " << plural(change.before, "row", "rows") << " -> "
          << change.after << '\n';
    printMore(out, d.rowsChanged, d.rowsChanges.size());
  }
}

void setComparisonJson(Json& report, Json& before, Json& after, const ComparedCatalogues& c) {
  const CatalogueDiff& d = c.diff;
  // Both sides get the same four counts, books being rows and pairs being distinct title and
  // author pairs.
  for (auto [json, books] : {std::pair{&before, &c.before}, std::pair{&after, &c.after}})
    json->set("books", books->rowCount())
        .set("pairs", books->bookCount())
        .set("repeatedPairs", books->repeatedBooks())
        .set("extraRows", books->extraRows());

  // These arrays hold only the example rows; countedJson puts each one beside its full count.
  Json added = Json::array(), removed = Json::array(), changed = Json::array(), rows = Json::array();
  for (C::Row row : d.addedRows) added.push(rowJson(c.after, row));
  for (C::Row row : d.removedRows) removed.push(rowJson(c.before, row));
  for (const BookChange& change : d.changes) {
    Json item = Json::object()
                    .set("title", gbkToUtf8(c.after.text(change.after, C::kTitle)))
                    .set("author", gbkToUtf8(c.after.text(change.after, C::kAuthor)))
                    .set("beforeRow", static_cast<std::size_t>(change.before) + 1)
                    .set("afterRow", static_cast<std::size_t>(change.after) + 1);
    for (const auto& [isChanged, column, key] :
         {std::tuple{change.size, C::kSize, "size"}, std::tuple{change.category, C::kCategory, "category"},
          std::tuple{change.address, C::kAddress, "address"}}) {
      if (!isChanged) continue;
      item.set(key, Json::object()
                        .set("before", gbkToUtf8(c.before.text(change.before, column)))
                        .set("after", gbkToUtf8(c.after.text(change.after, column))));
    }
    changed.push(std::move(item));
  }
  // Here before and after are the numbers of rows a pair is listed on, unlike beforeRow and
  // afterRow above, which are 1-based row numbers.
  for (const RowsChange& change : d.rowsChanges)
    rows.push(Json::object()
                  .set("title", gbkToUtf8(c.after.text(change.afterRow, C::kTitle)))
                  .set("author", gbkToUtf8(c.after.text(change.afterRow, C::kAuthor)))
                  .set("before", static_cast<std::size_t>(change.before))
                  .set("after", static_cast<std::size_t>(change.after)));

  Json categories = Json::array();
  const auto& list = names::categories();
  for (std::size_t i = 0; i < list.size(); ++i)
    categories.push(Json::object()
                        .set("name", gbkToUtf8(list[i]))
                        .set("before", c.before.categoryRows()[i])
                        .set("after", c.after.categoryRows()[i]));
  report.set("identical", d.identical)
      .set("booksDiffer", d.booksDiffer())
      .set("added", countedJson(d.added, std::move(added)))
      .set("removed", countedJson(d.removed, std::move(removed)))
      .set("changed", countedJson(d.changed, std::move(changed)))
      .set("unchanged", d.unchanged)
      .set("rowsChanged", countedJson(d.rowsChanged, std::move(rows)))
      .set("categories", std::move(categories))
      .set("uncategorised",
           Json::object().set("before", c.before.uncategorisedRows()).set("after", c.after.uncategorisedRows()));
}

}  // namespace tomeferry::publish
