#pragma once
// The search keys of an index's titles or authors: made at the first partial search of that
// column (not while the program starts), kept as long as the index is the current one.
#include <memory>

#include "catalogue/book_search.h"
#include "catalogue/catalogue_index.h"
#include "search/ranked_search.h"

namespace tomeferry::catalogue {

std::shared_ptr<const search::SearchKeys> searchKeysOf(const std::shared_ptr<const CatalogueIndex>& index,
                                                       SearchColumn column);

}  // namespace tomeferry::catalogue
