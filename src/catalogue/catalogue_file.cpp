#include "catalogue/catalogue_file.h"

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_names.h"

namespace tomeferry::catalogue {

std::string catalogueFilePath(const std::string& programDir) { return programDir + "/data/db1.mdb"; }

bool isCatalogueFile(const std::string& path) {
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path, access::PageReads::FromDisk);
  // Every value the reader will ever read, read by the reader's own code: what it could not
  // read whole is refused here, before it replaces a catalogue that works.
  return connection && connection->tableIsComplete(names::table(), {names::title(), names::author(), names::size(),
                                                                    names::category(), names::downloadAddress()});
}

}  // namespace tomeferry::catalogue
