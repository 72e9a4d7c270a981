#pragma once
// A comparison of two catalogues told as text and as JSON (diff's whole report; pack's figures
// when it compares with the live catalogue).
#include <iosfwd>
#include <string>

#include "publish/catalogue_books.h"
#include "publish/catalogue_diff.h"
#include "publish/json.h"

namespace tomeferry::publish {

struct ComparedCatalogues {
  const CatalogueBooks& before;
  const CatalogueBooks& after;
  const CatalogueDiff& diff;
};

// "5 books, 19.2 % of the 26 before"; an empty `before` gives no share.
std::string bookCountsText(const ComparedCatalogues& compared);
// "3 added, 23 removed, 1 changed, 1 the same" and what else changed, in one line.
std::string changeCountsText(const ComparedCatalogues& compared);

// Everything: counts, books per category before and after, and the examples.
void printComparison(std::ostream& out, const ComparedCatalogues& compared);

// The same as members of `report`: added, removed, changed, unchanged, rowsChanged,
// categories, uncategorised, identical, booksDiffer; and books, pairs, repeatedPairs and
// extraRows into `before` and `after`.
void setComparisonJson(Json& report, Json& before, Json& after, const ComparedCatalogues& compared);

// "19.2 %": `part` of `whole` with one decimal.
std::string percentText(std::size_t part, std::size_t whole);

}  // namespace tomeferry::publish
