/*
 * Tries a package as a reader's refresh would, downloading it with update::downloadCatalogue into
 * a fresh temporary folder. The download goes through a WatchedClient, which passes every byte on
 * while counting the catalogue piece and keeping the transfer outcome. When the refresh refuses,
 * refusalReason turns what the watcher saw into one sentence, with fetch failures first. When it
 * accepts, the catalogue is read in place, either by the caller's reader or by countBooks. The
 * folder and everything in it is removed when tryPackage returns.
 */
#include "publish/package_trial.h"

#include <stdlib.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <optional>

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_names.h"
#include "platform/file_replace.h"
#include "platform/text_encoding.h"
#include "publish/json.h"
#include "publish/quiet_library_messages.h"
#include "update/catalogue_refresh.h"
#include "update/package_scanner.h"

namespace tomeferry::publish {
namespace {

// mkdtemp fills in the XXXXXX in place; on failure path_ stays empty, which callers test for.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tomeferry-publish-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // Removal errors are ignored, so destruction never throws.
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
  // received and announced are kept as references, so both functions must outlive the watcher. Its
  // scanner only sums the sizes of the catalogue piece's bytes and never asks to stop.
  WatchedClient(platform::HttpClient& inner, const std::function<void(std::size_t)>& received,
                const std::function<void(std::int64_t)>& announced)
      : inner_(inner),
        received_(received),
        announced_(announced),
        scanner_(
            [this](std::size_t piece, std::string_view bytes) {
              if (piece == update::PackageScanner::kCataloguePiece) pieceBytes_ += bytes.size();
              return true;
            },
            [](std::size_t) { return true; }) {}

  // Plain fetches pass straight through, unwatched.
  std::string fetch(const std::string& url, std::size_t maxBytes) override { return inner_.fetch(url, maxBytes); }

  using platform::HttpClient::fetchTo;
  bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink,
               const std::function<void(std::int64_t)>& onLength) override {
    complete_ = inner_.fetchTo(
        url,
        [&](std::string_view data) {
          // Each chunk is reported and scanned before the refresh's sink sees it, so the counts
          // include a chunk even when the sink then refuses it.
          received_(data.size());
          scanner_.feed(data);
          // The sink's refusal is remembered, so that the scanner is finished only after a
          // download the sink took to its end.
          stopped_ = !sink(data);
          return !stopped_;
        },
        [&](std::int64_t length) {
          if (announced_) announced_(length);
          if (onLength) onLength(length);
        });
    if (!stopped_) scanner_.finish();
    // lastOutcome answers from this copy, not from the inner client.
    outcome_ = inner_.lastOutcome();
    // What follows is the refresh's install check, which reads the file with mdbtools.
    quiet_.emplace();
    return complete_;
  }

  platform::TransferOutcome lastOutcome() const override { return outcome_; }
  // Ends the quiet that the download's end began.
  void speakAgain() { quiet_.reset(); }

  bool complete() const { return complete_; }
  std::size_t pieces() const { return scanner_.pieces(); }
  std::uint64_t pieceBytes() const { return pieceBytes_; }

 private:
  platform::HttpClient& inner_;
  // References to the caller's functions, not copies.
  const std::function<void(std::size_t)>& received_;
  const std::function<void(std::int64_t)>& announced_;
  update::PackageScanner scanner_;
  std::uint64_t pieceBytes_ = 0;
  bool complete_ = false;
  bool stopped_ = false;
  platform::TransferOutcome outcome_;
  // Holds the quiet from a download's end until speakAgain; it is empty otherwise.
  std::optional<QuietLibraryMessages> quiet_;
};

// Rows of the book table, and how many of them name a listed category.
struct BookCount {
  std::size_t books = 0, listed = 0;
};

// Reads only the category column of every row; a catalogue that cannot be opened gives 0 and 0. A
// row counts as listed when its text equals one of the category names exactly.
BookCount countBooks(const std::string& path) {
  BookCount count;
  auto connection = access::openCatalogue(path, access::PageReads::FromDisk);
  if (!connection) return count;
  const auto& categories = catalogue::names::categories();
  for (auto cursor = connection->run({catalogue::names::table(), {catalogue::names::category()}, {}}); !cursor->atEnd();
       cursor->next()) {
    ++count.books;
    if (std::find(categories.begin(), categories.end(), cursor->text(0)) != categories.end()) ++count.listed;
  }
  return count;
}

std::string refusalReason(const WatchedClient& watched, const update::CatalogueLimits& limits) {
  // Default timeouts, whose numbers the messages quote.
  const platform::HttpTimeouts timeouts;
  // A transfer failure or a non-2xx status explains a refusal before anything about the content
  // does.
  if (std::string problem = fetchProblem(watched.lastOutcome(), timeouts); !problem.empty()) return problem;
  if (!watched.complete()) return "could not be downloaded whole (unreachable, refused or broken off)";
  // Piece 1 is complete once a piece after it has begun, or the package has ended.
  if (watched.pieces() <= update::PackageScanner::kCataloguePiece && watched.pieceBytes() == 0)
    return "holds no separator \"aaaaaxxxx\", so a reader finds no catalogue in it";
  // Piece 1 was found, but it held no bytes.
  if (watched.pieceBytes() == 0) return "holds an empty catalogue between its separators";
  // The size message names the maxBytes of the default limits.
  if (watched.pieceBytes() > limits.maxBytes)
    return "carries a catalogue larger than 2 GiB, more than an Access file can be";
  return "carries a catalogue the refresh refuses: not an Access file holding a whole table 书库 "
         "(or the temporary folder's disk is too full to hold it)";
}

}  // namespace

// One redirect to X gives "after 1 redirect, at X"; a count of zero or below gives "".
std::string redirectsText(const platform::TransferOutcome& outcome) {
  if (outcome.redirects <= 0) return {};
  return "after " + std::to_string(outcome.redirects) + (outcome.redirects == 1 ? " redirect" : " redirects") +
         ", at " + validUtf8(outcome.finalUrl);
}

// Builds the end of a sentence from the failure kind, then appends the library's detail for real
// failures and any redirects.
std::string fetchProblem(const platform::TransferOutcome& outcome, const platform::HttpTimeouts& timeouts) {
  using Failure = platform::TransferOutcome::Failure;
  std::string problem;
  switch (outcome.failure) {
    case Failure::None:
      // Only a whole transfer with a status from 200 to 299 has no problem; a 404, or a redirect
      // status left unfollowed, falls to the status message.
      if (outcome.httpStatus >= 200 && outcome.httpStatus < 300) return {};
      problem = "answers HTTP status " + std::to_string(outcome.httpStatus) +
                ", so a reader gets the server's answer instead of the file";
      break;
    case Failure::NotTried: problem = "cannot be asked for: the address is empty or the HTTP library failed"; break;
    case Failure::Unreachable: problem = "cannot be fetched: the host is not found or refuses the connection"; break;
    case Failure::ConnectTimeout:
      problem = "cannot be fetched: no connection within " + std::to_string(timeouts.connectSeconds) + " s";
      break;
    case Failure::Certificate:
      problem = "is refused for its certificate: the server's certificate is not one a reader's system trusts";
      break;
    case Failure::Tls: problem = "cannot be fetched: the secure (https) connection could not be set up"; break;
    case Failure::Stalled:
      problem =
          "stopped arriving: nothing came for " + std::to_string(timeouts.stallSeconds) + " s, when a reader gives up";
      break;
    case Failure::TooSlow:
      problem = "arrived too slowly: below " + std::to_string(timeouts.floorBytesPerSecond) + " bytes/s over " +
                std::to_string(timeouts.floorSeconds) + " s, the floor at which a reader gives up";
      break;
    case Failure::PageTimeout:
      problem = "did not arrive whole within " + std::to_string(timeouts.pageSeconds) + " s, when a reader gives up";
      break;
    case Failure::TooManyRedirects: problem = "redirects too many times; a reader gives up"; break;
    case Failure::BrokenOff: problem = "could not be downloaded whole: the connection broke off before its end"; break;
    case Failure::Cancelled:
    case Failure::Other: problem = "cannot be fetched"; break;
  }
  // For example, a 404 after 2 redirects reads "answers HTTP status 404, so ..., after 2
  // redirects, at URL". No detail is added, because detail is appended only when the failure is
  // not None.
  if (outcome.failure != Failure::None && !outcome.detail.empty()) problem += " (" + validUtf8(outcome.detail) + ")";
  if (const std::string redirects = redirectsText(outcome); !redirects.empty()) problem += ", " + redirects;
  return problem;
}

PackageTrial tryPackage(platform::HttpClient& http, const std::string& packageUrl,
                        const std::function<void(std::size_t)>& received,
                        const std::function<void(std::int64_t)>& announced, const CatalogueReader& read) {
  PackageTrial trial;
  // Made before anything else, so that its removal on every return takes the downloaded catalogue
  // with it.
  TemporaryFolder folder;
  if (folder.path().empty()) {
    trial.problem = "could not be tried: no temporary folder could be made to download it into";
    return trial;
  }
  // The refresh writes into this file inside the private folder; its temporary path is where the
  // catalogue is read from afterwards.
  platform::ReplacementFile file(folder.path() + "/db1.mdb");
  WatchedClient watched(http, received, announced);
  const update::CatalogueLimits limits;
  // The same download and checks as the refresh, with the watcher in place of the plain client.
  const bool accepted = update::downloadCatalogue(watched, packageUrl, file, limits);
  // fetchTo left the error stream quieted for the refresh's install check, so it must speak again
  // before any reason or count is reported.
  watched.speakAgain();
  // These are set before the refusal check, so a refused trial still reports the bytes and
  // redirects that were seen.
  trial.catalogueBytes = watched.pieceBytes();
  trial.redirects = watched.lastOutcome().redirects;
  trial.finalUrl = watched.lastOutcome().finalUrl;
  if (!accepted) {
    trial.problem = refusalReason(watched, limits);
    return trial;
  }
  if (read) {
    // The caller's reader replaces the plain count and must set books and listed itself.
    read(file.temporaryPath(), trial);
  } else {
    // Quiet only around the library's reads during the count.
    const QuietLibraryMessages quiet;
    const BookCount count = countBooks(file.temporaryPath());
    trial.books = count.books;
    trial.listed = count.listed;
  }
  // Set only after the catalogue was read, so accepted is false on every early return.
  trial.accepted = true;
  return trial;
}

}  // namespace tomeferry::publish
