/*
 * Builds the driver queries for the catalogue's three listings and its download lookup from the
 * GBK names. Each listing reads title, author and size where one column equals the given value.
 */
#include "catalogue/statements.h"

#include "catalogue/catalogue_names.h"

namespace tomeferry::catalogue {
namespace {

access::Query listingQuery(const std::string& column, const std::string& value) {
  return {names::table(), {names::title(), names::author(), names::size()}, {{column, value}}};
}

}  // namespace

Statement categoryStatement(const std::string& category) { return listingQuery(names::category(), category); }

Statement titleStatement(const std::string& title) { return listingQuery(names::title(), title); }

Statement authorStatement(const std::string& author) { return listingQuery(names::author(), author); }

// Both conditions must hold, and only the download address is read.
Statement lookupStatement(const std::string& title, const std::string& author) {
  return {names::table(), {names::downloadAddress()}, {{names::title(), title}, {names::author(), author}}};
}

}  // namespace tomeferry::catalogue
