#include "publish/package_trial.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "catalogue/catalogue_names.h"
#include "platform/catalogue_driver.h"
#include "platform/file_replace.h"
#include "publish/quiet_library_messages.h"
#include "update/catalogue_refresh.h"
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

// The refresh's own download, watched from the side: what it passed on, so that a refusal can
// be told in a sentence. The refresh itself only says yes or no.
class WatchedClient final : public platform::HttpClient {
 public:
  WatchedClient(platform::HttpClient& inner, const std::function<void(std::size_t)>& received,
                const std::function<void(std::int64_t)>& announced)
      : inner_(inner), received_(received), announced_(announced),
        scanner_([this](std::size_t piece, std::string_view bytes) {
                   if (piece == kCataloguePiece) pieceBytes_ += bytes.size();
                   return true;
                 },
                 [](std::size_t) { return true; }) {}

  std::string fetch(const std::string& url, std::size_t maxBytes) override { return inner_.fetch(url, maxBytes); }

  using platform::HttpClient::fetchTo;
  bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink,
               const std::function<void(std::int64_t)>& onLength) override {
    complete_ = inner_.fetchTo(
        url,
        [&](std::string_view data) {
          received_(data.size());
          scanner_.feed(data);
          stopped_ = !sink(data);
          return !stopped_;
        },
        [&](std::int64_t length) {
          if (announced_) announced_(length);
          if (onLength) onLength(length);
        });
    if (!stopped_) scanner_.finish();
    return complete_;
  }

  bool complete() const { return complete_; }
  std::size_t pieces() const { return scanner_.pieces(); }
  std::uint64_t pieceBytes() const { return pieceBytes_; }

 private:
  platform::HttpClient& inner_;
  const std::function<void(std::size_t)>& received_;
  const std::function<void(std::int64_t)>& announced_;
  update::PackageScanner scanner_;
  std::uint64_t pieceBytes_ = 0;
  bool complete_ = false;
  bool stopped_ = false;
};

std::size_t countBooks(const std::string& path) {
  auto connection = platform::openCatalogue(path, platform::PageReads::FromDisk);
  if (!connection) return 0;
  std::size_t books = 0;
  for (auto cursor = connection->run({catalogue::names::table(), {}, {}}); !cursor->atEnd(); cursor->next()) ++books;
  return books;
}

std::string refusalReason(const WatchedClient& watched, const update::CatalogueLimits& limits) {
  if (!watched.complete()) return "could not be downloaded whole (unreachable, refused or broken off)";
  // Piece 1 is complete once a piece after it has begun, or the package has ended.
  if (watched.pieces() <= kCataloguePiece && watched.pieceBytes() == 0)
    return "holds no separator \"aaaaaxxxx\", so a reader finds no catalogue in it";
  if (watched.pieceBytes() == 0) return "holds an empty catalogue between its separators";
  if (watched.pieceBytes() > limits.maxBytes) return "carries a catalogue larger than 2 GiB, more than an Access file can be";
  return "carries a catalogue the refresh refuses: not an Access file holding a whole table 书库 "
         "(or the temporary folder's disk is too full to hold it)";
}

}  // namespace

PackageTrial tryPackage(platform::HttpClient& http, const std::string& packageUrl,
                        const std::function<void(std::size_t)>& received,
                        const std::function<void(std::int64_t)>& announced) {
  PackageTrial trial;
  TemporaryFolder folder;
  if (folder.path().empty()) {
    trial.problem = "could not be tried: no temporary folder could be made to download it into";
    return trial;
  }
  platform::ReplacementFile file(folder.path() + "/db1.mdb");
  WatchedClient watched(http, received, announced);
  const update::CatalogueLimits limits;
  bool accepted;
  {
    const QuietLibraryMessages quiet;
    accepted = update::downloadCatalogue(watched, packageUrl, file, limits);
  }
  trial.catalogueBytes = watched.pieceBytes();
  if (!accepted) {
    trial.problem = refusalReason(watched, limits);
    return trial;
  }
  const QuietLibraryMessages quiet;
  trial.books = countBooks(file.temporaryPath());
  trial.accepted = true;
  return trial;
}

}  // namespace tomeferry::publish
