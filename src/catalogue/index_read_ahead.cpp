#include "catalogue/index_read_ahead.h"

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_index.h"
#include "catalogue/search_keys_cache.h"

namespace tomeferry::catalogue {

IndexReadAhead::IndexReadAhead(std::string path) {
  // The environment is set up here, before the thread exists (main did it already; tests and
  // benchmarks may not have).
  access::prepareCatalogueReading();
  // The maps follow once the window is shown, and then the search keys: a search finds them
  // made, or waits for them.
  thread_ = std::thread([this, path = std::move(path)] {
    std::shared_ptr<const CatalogueIndex> index = currentIndex(path);
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return mapsMayFollow_ || ending_; });
      if (ending_) return;
    }
    index->prepareMaps();
    {
      std::lock_guard lock(mutex_);
      if (ending_) return;
    }
    if (index->answers()) prepareSearchKeys(index);
  });
}

void IndexReadAhead::mapsMayFollow() {
  {
    std::lock_guard lock(mutex_);
    mapsMayFollow_ = true;
  }
  changed_.notify_all();
}

IndexReadAhead::~IndexReadAhead() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

}  // namespace tomeferry::catalogue
