#include "update/catalogue_refresh.h"

#include <algorithm>
#include <cstdio>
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

double mebibytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Whether `more` bytes may still be added to `file` within the format and the disk. A refusal
// for room is said on standard error: nothing else tells a user or a packager why the
// catalogue stays old.
bool mayGrow(const platform::ReplacementFile& file, std::size_t more, const CatalogueLimits& limits,
             const std::string& folder) {
  if (more > limits.maxBytes || file.size() > limits.maxBytes - more) return false;
  if (!limits.diskSpace) return true;
  const auto space = limits.diskSpace(folder);
  if (!space) return true;
  const std::uint64_t reserve = std::max(limits.reserveBytes, space->total / 100 * limits.reservePercent);
  if (space->available >= reserve && space->available - reserve >= more) return true;
  std::fprintf(stderr,
               "tomeferry: the new catalogue is not installed: %s has %llu bytes free (%.1f MiB) "
               "but needs %llu (%.1f MiB): %llu to stay free (the larger of %.1f MiB and %u %% "
               "of %.1f MiB) and %zu more of the catalogue, %zu written so far\n",
               folder.c_str(), static_cast<unsigned long long>(space->available), mebibytes(space->available),
               static_cast<unsigned long long>(reserve + more), mebibytes(reserve + more),
               static_cast<unsigned long long>(reserve), mebibytes(limits.reserveBytes), limits.reservePercent,
               mebibytes(space->total), more, file.size());
  return false;
}

}  // namespace

bool downloadCatalogue(platform::HttpClient& http, const std::string& packageUrl, platform::ReplacementFile& file,
                       const CatalogueLimits& limits, RefreshProgress* progress) {
  if (!file.ok()) return false;
  const std::string folder = platform::folderOf(file.temporaryPath());
  bool writeFailed = false;
  PackageScanner scanner(
      [&](std::size_t piece, std::string_view bytes) {
        if (piece != PackageScanner::kCataloguePiece) return true;
        writeFailed = !mayGrow(file, bytes.size(), limits, folder) || !file.write(bytes);
        return !writeFailed;
      },
      [](std::size_t piece) { return piece != PackageScanner::kCataloguePiece; });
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
  if (writeFailed || scanner.pieces() <= PackageScanner::kCataloguePiece || file.size() == 0) return false;
  return catalogue::isCatalogueFile(file.temporaryPath());
}

void removeRefreshLeftovers(const std::string& programDir) {
  platform::removeStaleReplacements(catalogue::catalogueFilePath(programDir));
  platform::removeStaleReplacements(versionFilePath(programDir));
}

RefreshResult refreshCatalogue(platform::HttpClient& http, const std::string& noticeUrl, const std::string& programDir,
                               const CatalogueLimits& limits, RefreshProgress* progress, std::atomic<int>* state) {
  const auto cancelled = [state] { return state && state->load(std::memory_order_acquire) == kRefreshCancelled; };
  // Every transfer of this thread stops soon after the reader gives up.
  const platform::TransferCancel cancel(cancelled);
  const auto fields = noticeFields(pageText(http.fetch(noticeUrl, kMaxNoticePageBytes)));
  if (cancelled()) return RefreshResult::Cancelled;
  if (fields.size() <= kPackageAddressField) return RefreshResult::Failed;
  const std::string& version = fields[kCatalogueVersionField];
  const std::string& packageUrl = fields[kPackageAddressField];

  const std::string cataloguePath = catalogue::catalogueFilePath(programDir);
  removeRefreshLeftovers(programDir);
  // A catalogue whose version cannot be recorded would be fetched and installed again at every
  // start: neither is touched unless both can be written.
  if (!versionFileWritable(programDir)) return RefreshResult::Failed;
  platform::ReplacementFile file(cataloguePath);
  if (!file.ok()) return RefreshResult::Failed;
  const bool downloaded = downloadCatalogue(http, packageUrl, file, limits, progress);
  if (cancelled()) return RefreshResult::Cancelled;
  if (!downloaded) return RefreshResult::Failed;
  if (state && !beginInstalling(*state)) return RefreshResult::Cancelled;
  if (!file.commit()) return RefreshResult::Failed;

  // The version file was writable a moment ago; should it fail now all the same (a full disk),
  // the new catalogue stays and the next start simply refreshes again.
  writeRecordedVersion(programDir, kCatalogueVersionKey, version);
  return RefreshResult::Installed;
}

void startRefreshWorker(platform::HttpClient& http, std::string noticeUrl, std::string programDir,
                        std::atomic<int>& flag, RefreshProgress* progress) {
  try {
    std::thread([&http, &flag, progress, noticeUrl = std::move(noticeUrl), programDir = std::move(programDir)] {
      int outcome = kRefreshFailed;
      try {
        if (refreshCatalogue(http, noticeUrl, programDir, {}, progress, &flag) == RefreshResult::Installed) {
          outcome = kRefreshDone;
        }
      } catch (const std::exception&) {
        // Out of memory or threads: the old catalogue is still whole; the dialog must close all the same.
      }
      endRefresh(flag, outcome);
    }).detach();
  } catch (const std::exception&) {
    // No thread could be started: there is nothing to wait for.
    endRefresh(flag, kRefreshFailed);
  }
}

}  // namespace tomeferry::update
