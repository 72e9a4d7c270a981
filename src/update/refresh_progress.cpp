/*
 * Hands the refresh worker and dialog one shared progress record.
 */
#include "update/refresh_progress.h"

namespace tomeferry::update {

RefreshProgress& refreshProgress() {
  // Built on the first call; every later call returns this object.
  static RefreshProgress progress;
  return progress;
}

}  // namespace tomeferry::update
