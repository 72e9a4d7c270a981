#include "catalogue/address_lookup.h"

#include "catalogue/catalogue_index.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"

namespace tomeferry::catalogue {

std::string lookupDownloadAddress(const std::string& cataloguePath, const std::string& title,
                                  const std::string& author) {
  std::shared_ptr<const CatalogueIndex> index = currentIndex(cataloguePath);
  if (index->answers()) {
    std::optional<RowNumber> row = index->firstRow(title, author);
    if (!row) return {};
    std::optional<std::string> address =
        access::readRowText(cataloguePath, names::table(), names::downloadAddress(), index->place(*row));
    // Read from the file the index was made from: the answer stands. A file replaced in the
    // meantime is asked as a query asks it.
    if (address && isCurrent(cataloguePath, *index)) return *address;
  }
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(cataloguePath);
  if (!connection) return {};
  // The first matching row wins; an empty result reads as "".
  return connection->run(lookupStatement(title, author))->text(0);
}

}  // namespace tomeferry::catalogue
