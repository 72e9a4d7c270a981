#pragma once
// The search keys of an index's titles and authors: made once for an index, by the reading
// thread after the maps (prepareSearchKeys) or else at the first partial search of that
// column, and kept until another index's keys are asked for.
#include <memory>

#include "catalogue/book_search.h"
#include "catalogue/catalogue_index.h"
#include "search/ranked_search.h"

namespace tomeferry::catalogue {

std::shared_ptr<const search::SearchKeys> searchKeysOf(const std::shared_ptr<const CatalogueIndex>& index,
                                                       SearchColumn column);
// Makes both columns' keys now.
void prepareSearchKeys(const std::shared_ptr<const CatalogueIndex>& index);

}  // namespace tomeferry::catalogue
