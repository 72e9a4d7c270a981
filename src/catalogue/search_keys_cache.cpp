/*
 * Keeps one index's search keys, one set per column. A missing set is built while the mutex is
 * held, so a caller at the same time waits for it rather than building it again.
 */
#include "catalogue/search_keys_cache.h"

#include <mutex>

namespace tomeferry::catalogue {

std::shared_ptr<const search::SearchKeys> searchKeysOf(const std::shared_ptr<const CatalogueIndex>& index,
                                                       SearchColumn column) {
  // One index's keys at a time, like the index itself: a new file's index drops the old keys.
  static std::mutex mutex;
  static std::weak_ptr<const CatalogueIndex> owner;
  static std::shared_ptr<const search::SearchKeys> kept[2];
  const std::lock_guard lock(mutex);
  // The owner is held only weakly and so is never kept alive; any other index drops both sets.
  if (owner.lock() != index) {
    owner = index;
    kept[0].reset();
    kept[1].reset();
  }
  std::shared_ptr<const search::SearchKeys>& keys = kept[column == SearchColumn::Title ? 0 : 1];
  if (!keys) {
    auto made = std::make_shared<search::SearchKeys>();
    made->reserve(index->rowCount());
    // Keys are added in row order, so the n-th key is row n's.
    for (RowNumber row = 0; row < index->rowCount(); ++row)
      made->add(column == SearchColumn::Title ? index->title(row) : index->author(row));
    made->shrinkToFit();
    keys = std::move(made);
  }
  return keys;
}

void prepareSearchKeys(const std::shared_ptr<const CatalogueIndex>& index) {
  searchKeysOf(index, SearchColumn::Title);
  searchKeysOf(index, SearchColumn::Author);
}

}  // namespace tomeferry::catalogue
