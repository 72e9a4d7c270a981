#include "publish/package_trial.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "catalogue/catalogue_file.h"
#include "catalogue/catalogue_names.h"
#include "platform/catalogue_driver.h"
#include "platform/file_replace.h"
#include "publish/quiet_library_messages.h"
#include "update/package_scanner.h"

namespace tomeferry::publish {
namespace {

constexpr std::size_t kCataloguePiece = 1;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tomeferry-publish-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::size_t countBooks(const std::string& path) {
  auto connection = platform::openCatalogue(path, platform::PageReads::FromDisk);
  if (!connection) return 0;
  std::size_t books = 0;
  for (auto cursor = connection->run({catalogue::names::table(), {}, {}}); !cursor->atEnd(); cursor->next()) ++books;
  return books;
}

}  // namespace

PackageTrial tryPackage(platform::HttpClient& http, const std::string& packageUrl,
                        const std::function<void(std::size_t)>& received) {
  PackageTrial trial;
  TemporaryFolder folder;
  if (folder.path().empty()) {
    trial.problem = "no temporary folder could be made to download it into";
    return trial;
  }
  const std::string path = folder.path() + "/db1.mdb";
  platform::ReplacementFile file(path);
  bool writeFailed = false;
  update::PackageScanner scanner(
      [&](std::size_t piece, std::string_view bytes) {
        if (piece != kCataloguePiece) return true;
        writeFailed = !file.write(bytes);
        return !writeFailed;
      },
      [](std::size_t piece) { return piece != kCataloguePiece; });
  const bool complete = http.fetchTo(packageUrl, [&](std::string_view data) {
    received(data.size());
    return scanner.feed(data);
  });
  if (writeFailed || !file.ok()) {
    trial.problem = "could not be stored in a temporary folder (disk full?)";
    return trial;
  }
  if (!complete) {
    trial.problem = "could not be downloaded whole (unreachable, refused or broken off)";
    return trial;
  }
  if (!scanner.stopped()) scanner.finish();
  if (scanner.pieces() <= kCataloguePiece) {
    trial.problem = "holds no separator \"aaaaaxxxx\", so a reader finds no catalogue in it";
    return trial;
  }
  if (file.size() == 0) {
    trial.problem = "holds an empty catalogue between its separators";
    return trial;
  }
  if (!file.commit()) {
    trial.problem = "could not be stored in a temporary folder";
    return trial;
  }
  trial.catalogueBytes = file.size();
  const QuietLibraryMessages quiet;
  if (!catalogue::isCatalogueFile(path)) {
    trial.problem = "carries a catalogue the refresh refuses: not an Access file holding a whole table 书库";
    return trial;
  }
  trial.books = countBooks(path);
  trial.accepted = true;
  return trial;
}

}  // namespace tomeferry::publish
