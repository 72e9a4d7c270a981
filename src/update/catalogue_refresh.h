#pragma once
// Replaces data/db1.mdb with the catalogue of the package that the notice page names,
// then records the page's catalogue version.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/disk_space.h"
#include "platform/file_replace.h"
#include "platform/http_client.h"
#include "update/refresh_progress.h"

namespace tomeferry::update {

enum class RefreshResult { Installed, Failed, Cancelled };

// How far a new catalogue may grow while it is written.
struct CatalogueLimits {
  // The Access 2000-2003 (Jet 4) format ends at 2 GiB; a larger piece 1 is no catalogue.
  std::uint64_t maxBytes = std::uint64_t{2} << 30;
  // The download stops before the free space of the catalogue's file system would fall below
  // the larger of these, so that the rest of the system can still write.
  std::uint64_t reserveBytes = std::uint64_t{64} << 20;
  unsigned reservePercent = 1;  // of the file system's size
  // Asked before every write; nothing means "unknown", and the write itself then decides.
  std::function<std::optional<platform::DiskSpace>(const std::string& folder)> diskSpace = platform::diskSpaceOf;
};

// Streams piece 1 of the package at `packageUrl` into `file`, stopping at the second
// separator, and checks that it is a whole Access catalogue holding 书库. Installs nothing:
// the caller commits `file` or lets it go. False when the download failed, piece 1 is
// missing, empty or not a catalogue, or it broke a limit.
// `progress`, when given, follows the package's bytes as they arrive.
bool downloadCatalogue(platform::HttpClient& http, const std::string& packageUrl, platform::ReplacementFile& file,
                       const CatalogueLimits& limits = {}, RefreshProgress* progress = nullptr);

// Fetches the notice page at `noticeUrl`, downloads the package named by field 3 and,
// when piece 1 is an Access catalogue holding 书库, installs it atomically and records
// field 2 as "库版本". Nothing is downloaded unless both the catalogue and the version file
// may be written. On any failure the old catalogue file and recorded version stay exactly as
// they were and no temporary file is left.
// `progress`, when given, follows the package's bytes as they arrive. `state`, when given, is
// the refresh's state (refresh_flag.h): once the reader cancels, the transfer under way stops
// soon and the refresh ends as Cancelled, the old files untouched; before installing, the
// refresh moves it to kRefreshInstalling, after which a cancel is refused.
RefreshResult refreshCatalogue(platform::HttpClient& http, const std::string& noticeUrl, const std::string& programDir,
                               const CatalogueLimits& limits = {}, RefreshProgress* progress = nullptr,
                               std::atomic<int>* state = nullptr);

// Removes what a refresh that was killed left in the program's folders: temporary copies of
// the catalogue and of the version file. Files another running process still writes stay.
void removeRefreshLeftovers(const std::string& programDir);

// Starts refreshCatalogue on a detached thread with `flag` as its state; sets `flag` to
// kRefreshDone or kRefreshFailed (release) when it ends, unless the reader cancelled it.
// `flag` and `progress` must outlive the thread.
void startRefreshWorker(platform::HttpClient& http, std::string noticeUrl, std::string programDir,
                        std::atomic<int>& flag, RefreshProgress* progress = nullptr);

}  // namespace tomeferry::update
