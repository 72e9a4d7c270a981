#include "update/catalogue_refresh.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "catalogue/catalogue_file.h"
#include "platform/file_replace.h"
#include "update/notice_fields.h"
#include "update/package_scanner.h"
#include "update/refresh_flag.h"
#include "update/version_file.h"

namespace tomeferry::update {
namespace {

constexpr std::size_t kCataloguePiece = 1;

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Whether `more` bytes may still be added to `file` within the format and the disk.
bool mayGrow(const platform::ReplacementFile& file, std::size_t more,
             const CatalogueLimits& limits, const std::string& folder) {
  if (more > limits.maxBytes || file.size() > limits.maxBytes - more) return false;
  if (!limits.diskSpace) return true;
  const auto space = limits.diskSpace(folder);
  if (!space) return true;
  const std::uint64_t reserve =
      std::max(limits.reserveBytes, space->total / 100 * limits.reservePercent);
  return space->available >= reserve && space->available - reserve >= more;
}

}  // namespace

bool downloadCatalogue(platform::HttpClient& http, const std::string& packageUrl,
                       platform::ReplacementFile& file, const CatalogueLimits& limits,
                       RefreshProgress* progress) {
  if (!file.ok()) return false;
  const std::string folder = folderOf(file.temporaryPath());
  bool writeFailed = false;
  PackageScanner scanner(
      [&](std::size_t piece, std::string_view bytes) {
        if (piece != kCataloguePiece) return true;
        writeFailed = !mayGrow(file, bytes.size(), limits, folder) || !file.write(bytes);
        return !writeFailed;
      },
      [](std::size_t piece) { return piece != kCataloguePiece; });
  // The bar shows the package's bytes against its announced size, not piece 1's: the
  // server knows only the former.
  const auto count = [progress](std::string_view data) {
    if (progress) progress->received.fetch_add(data.size(), std::memory_order_relaxed);
  };
  const auto announce = [progress](std::int64_t length) {
    if (progress) progress->expected.store(length, std::memory_order_relaxed);
  };
  const bool received = http.fetchTo(
      packageUrl,
      [&](std::string_view data) {
        count(data);
        return scanner.feed(data);
      },
      announce);
  // A transfer that broke off may have cut piece 1 short: never install it.
  if (!received || writeFailed) return false;
  if (!scanner.stopped()) scanner.finish();
  if (writeFailed || scanner.pieces() <= kCataloguePiece || file.size() == 0) return false;
  return catalogue::isCatalogueFile(file.temporaryPath());
}

void removeRefreshLeftovers(const std::string& programDir) {
  platform::removeStaleReplacements(catalogue::catalogueFilePath(programDir));
  platform::removeStaleReplacements(versionFilePath(programDir));
}

RefreshResult refreshCatalogue(platform::HttpClient& http, const std::string& noticeUrl,
                               const std::string& programDir, const CatalogueLimits& limits,
                               RefreshProgress* progress) {
  const auto fields = noticeFields(pageText(http.fetch(noticeUrl, kMaxNoticePageBytes)));
  if (fields.size() <= kPackageAddressField) return RefreshResult::Failed;
  const std::string& version = fields[kCatalogueVersionField];
  const std::string& packageUrl = fields[kPackageAddressField];

  const std::string cataloguePath = catalogue::catalogueFilePath(programDir);
  removeRefreshLeftovers(programDir);
  platform::ReplacementFile file(cataloguePath);
  if (!file.ok()) return RefreshResult::Failed;
  if (!downloadCatalogue(http, packageUrl, file, limits, progress)) return RefreshResult::Failed;
  if (!file.commit()) return RefreshResult::Failed;

  // The new catalogue stays even when its version cannot be recorded: the next start then
  // finds the old version and simply refreshes again.
  writeRecordedVersion(programDir, kCatalogueVersionKey, version);
  return RefreshResult::Installed;
}

void startRefreshWorker(platform::HttpClient& http, std::string noticeUrl,
                        std::string programDir, std::atomic<int>& flag,
                        RefreshProgress* progress) {
  try {
    std::thread([&http, &flag, progress, noticeUrl = std::move(noticeUrl),
                 programDir = std::move(programDir)] {
      int outcome = kRefreshFailed;
      try {
        if (refreshCatalogue(http, noticeUrl, programDir, {}, progress) == RefreshResult::Installed) {
          outcome = kRefreshDone;
        }
      } catch (const std::exception&) {
        // Out of memory or threads: the old catalogue is still whole; the dialog must close all the same.
      }
      flag.store(outcome, std::memory_order_release);
    }).detach();
  } catch (const std::exception&) {
    // No thread could be started: there is nothing to wait for.
    flag.store(kRefreshFailed, std::memory_order_release);
  }
}

}  // namespace tomeferry::update
