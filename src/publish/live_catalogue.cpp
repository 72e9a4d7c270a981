/*
 * Fetches the notice page as a reader does and, from its fields, downloads and reads the live
 * catalogue package, turning each failure into a Finding. fetchNoticePage returns either the
 * page's problem or its fields. fetchLiveCatalogue stops at the first missing piece, then hands
 * the package address to tryPackage. tryPackage's acceptance callback reads the catalogue and
 * fills in the books and counts.
 */
#include "publish/live_catalogue.h"

#include "publish/package_trial.h"
#include "publish/progress_line.h"
#include "update/notice_fields.h"

namespace tomeferry::publish {
namespace {

// Why a fetch of the page that gave no bytes gave none, found with a second, streamed request
// when the first one's outcome does not tell.
std::string emptyPageReason(platform::HttpClient& http, const std::string& url) {
  std::size_t bytes = 0;
  // The second request is streamed so that a body of any size can be measured. The callback
  // returns false once the count passes the page limit, which stops the transfer.
  const bool complete = http.fetchTo(url, [&](std::string_view data) {
    bytes += data.size();
    return bytes <= update::kMaxNoticePageBytes;
  });
  if (bytes > update::kMaxNoticePageBytes) return "is larger than 1 MiB; a reader gives up on it";
  // The order matters: size first, then what lastOutcome reports for this second request, then a
  // transfer that broke off, and only then a page that is truly empty.
  if (std::string problem = fetchProblem(http.lastOutcome(), platform::HttpTimeouts{}); !problem.empty())
    return problem;
  if (!complete) return "cannot be fetched (unreachable, refused or broken off)";
  return "is empty";
}

}  // namespace

NoticePage fetchNoticePage(platform::HttpClient& http, const std::string& url) {
  NoticePage page;
  const std::string body = http.fetch(url, update::kMaxNoticePageBytes);
  const platform::TransferOutcome outcome = http.lastOutcome();
  page.problem = fetchProblem(outcome, platform::HttpTimeouts{});
  // A reader takes whatever body came, an error page's too; the publisher hears what the server said.
  if (page.problem.empty() && body.empty()) page.problem = emptyPageReason(http, url);
  // A page with a problem carries no redirects, final address or fields.
  if (!page.problem.empty()) return page;
  page.redirects = outcome.redirects;
  page.finalUrl = outcome.finalUrl;
  page.fields = update::noticeFields(update::pageText(body));
  return page;
}

Finding tooFewFields(std::size_t fields) {
  // With 1 field this reads "the page has 1 field between…", and with 0 it reads "0 fields".
  return plainFinding("too-few-fields", "the page has " + std::to_string(fields) +
                                            (fields == 1 ? " field" : " fields") +
                                            " between \"qwer\" markers; a reader needs four: program version, program "
                                            "address, catalogue version, package address");
}

LiveCatalogue fetchLiveCatalogue(const std::string& noticeUrl, bool showProgress) {
  LiveCatalogue live;
  std::unique_ptr<platform::HttpClient> http = platform::makeCurlHttpClient();
  const NoticePage page = fetchNoticePage(*http, noticeUrl);
  if (!page.problem.empty()) {
    live.errors.push_back(plainFinding("page-unavailable", "the notice page " + page.problem));
    return live;
  }
  // At least four fields are needed, because the catalogue version and package address are then
  // read by index.
  if (page.fields.size() < 4) {
    live.errors.push_back(tooFewFields(page.fields.size()));
    return live;
  }
  live.version = page.fields[update::kCatalogueVersionField];
  live.packageUrl = page.fields[update::kPackageAddressField];

  std::string readProblem;
  PackageTrial trial;
  {
    // Both lines are made before the download: the library's messages are quieted once it ends.
    ProgressLine progress(showProgress, "downloading the live package");
    ProgressLine readingLine(showProgress, "reading the live catalogue", ProgressLine::Unit::Books);
    trial = tryPackage(
        *http, live.packageUrl, [&](std::size_t n) { progress.add(n); },
        [&](std::int64_t total) { progress.setTotal(total); },
        [&](const std::string& catalogue, PackageTrial& accepted) {
          progress.finish();
          CatalogueBooks::Reading reading = std::move(readCatalogueBooks({catalogue}, readingLine).front());
          readProblem = reading.problem;
          live.books = std::move(reading.books);
          if (live.books) {
            accepted.books = live.books->rowCount();
            // listed counts the rows that are not uncategorised: 500 rows with 20 uncategorised
            // give 480.
            accepted.listed = accepted.books - live.books->uncategorisedRows();
          }
        });
  }
  // A refused package reports tryPackage's problem. An accepted one whose catalogue did not read
  // reports the reading's problem. One that read leaves errors empty.
  if (!trial.accepted) {
    live.errors.push_back(
        plainFinding("package-refused", "the package " + quoted(live.packageUrl) + " " + trial.problem));
  } else if (!live.books) {
    live.errors.push_back(plainFinding(
        "package-unreadable", "the package " + quoted(live.packageUrl) + " carries a catalogue that " + readProblem));
  }
  return live;
}

}  // namespace tomeferry::publish
