#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/http_client.h"

namespace tomeferry::platform {
namespace {

// The program presents itself as the browser its notice pages were written for.
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// Pieces of at most this size reach the sink.
constexpr long kReadSize = 102400;
// Some pages answer a redirect loop; a browser gives up after about this many.
constexpr long kMaxRedirects = 20;

void initLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

thread_local const TransferCancel* innermostCancel = nullptr;

// Addresses on notice pages are written by hand and may hold blanks, which browsers send as
// "%20" and libcurl refuses. Other bytes are left as they are.
std::string withEncodedBlanks(const std::string& url) {
  std::string encoded;
  encoded.reserve(url.size());
  for (const char c : url) {
    if (c == ' ') {
      encoded += "%20";
    } else {
      encoded += c;
    }
  }
  return encoded;
}

struct Transfer {
  CURL* handle;
  const std::function<bool(std::string_view)>* sink;
  const std::function<void(std::int64_t)>* onLength;  // null once told
  Clock::duration stallLimit;
  Clock::time_point deadline;    // Clock::time_point::max() for none
  Clock::duration floorStretch;  // zero for no floor
  std::uint64_t floorBytes;      // body bytes each stretch must bring
  Clock::time_point lastActivity = Clock::now();
  Clock::time_point stretchStart = Clock::now();
  std::uint64_t stretchBytes = 0;
  bool stopped = false;
  // Which of our own limits ended the transfer, when one did.
  TransferOutcome::Failure abandoned = TransferOutcome::Failure::None;
};

// True when a whole stretch has passed with fewer body bytes than the floor asks; otherwise
// a finished stretch starts the next one.
bool belowFloor(Transfer& transfer, Clock::time_point now) {
  if (transfer.floorStretch == Clock::duration::zero() || now - transfer.stretchStart < transfer.floorStretch) {
    return false;
  }
  if (transfer.stretchBytes < transfer.floorBytes) return true;
  transfer.stretchStart = now;
  transfer.stretchBytes = 0;
  return false;
}

// libcurl's own low-speed limit averages over several seconds, so after a burst it notices a
// stall late; the time since the last byte is what matters here.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  const auto now = Clock::now();
  using Failure = TransferOutcome::Failure;
  if (now - transfer->lastActivity > transfer->stallLimit) {
    transfer->abandoned = Failure::Stalled;
  } else if (now > transfer->deadline) {
    transfer->abandoned = Failure::PageTimeout;
  } else if (belowFloor(*transfer, now)) {
    transfer->abandoned = Failure::TooSlow;
  } else if (transferCancelled()) {
    transfer->abandoned = Failure::Cancelled;
  } else {
    return 0;
  }
  return 1;
}

TransferOutcome::Failure failureOf(CURLcode result, const Transfer& transfer) {
  using Failure = TransferOutcome::Failure;
  if (result == CURLE_OK || transfer.stopped) return Failure::None;
  switch (result) {
    case CURLE_ABORTED_BY_CALLBACK: return transfer.abandoned != Failure::None ? transfer.abandoned : Failure::Other;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return Failure::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: return Failure::ConnectTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Failure::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED: return Failure::Tls;
    case CURLE_TOO_MANY_REDIRECTS: return Failure::TooManyRedirects;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR: return Failure::BrokenOff;
    default: return Failure::Other;
  }
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->lastActivity = Clock::now();
  if (transfer->onLength) {
    // The headers of the response that carries the body are all in by now.
    curl_off_t length = -1;
    if (curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
      length = -1;
    }
    (*transfer->onLength)(length < 0 ? -1 : static_cast<std::int64_t>(length));
    transfer->onLength = nullptr;
  }
  const size_t n = size * count;
  transfer->stretchBytes += n;
  if (!(*transfer->sink)(std::string_view(data, n))) {
    transfer->stopped = true;
#ifdef CURL_WRITEFUNC_ERROR
    return CURL_WRITEFUNC_ERROR;
#else
    return n == 0 ? 1 : 0;
#endif
  }
  return n;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpTimeouts timeouts) : timeouts_(timeouts) {}
  using HttpClient::fetchTo;

  ~CurlHttpClient() override {
    if (handle_) curl_easy_cleanup(handle_);
    if (headers_) curl_slist_free_all(headers_);
  }

  std::string fetch(const std::string& url, std::size_t maxBytes) override {
    std::string body;
    bool tooLarge = false;
    const std::function<bool(std::string_view)> collect = [&](std::string_view piece) {
      if (piece.size() > maxBytes - body.size()) {
        tooLarge = true;
        return false;
      }
      body.append(piece);
      return true;
    };
    transfer(url, collect, nullptr, Clock::now() + std::chrono::seconds(timeouts_.pageSeconds));
    if (tooLarge) return {};
    return body;
  }

  bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink,
               const std::function<void(std::int64_t)>& onLength) override {
    return transfer(url, sink, onLength ? &onLength : nullptr, Clock::time_point::max());
  }

  TransferOutcome lastOutcome() const override {
    std::lock_guard lock(outcomeMutex_);
    return outcome_;
  }

 private:
  // The handle is opened at the first fetch; one that cannot be opened is tried again next time.
  bool open() {
    if (handle_) return true;
    initLibraryOnce();
    handle_ = curl_easy_init();
    if (!handle_) return false;
    headers_ = curl_slist_append(headers_, "Accept: */*");
    // Neither the client nor any cache on the way may answer with an old copy.
    headers_ = curl_slist_append(headers_, "Pragma: no-cache");
    headers_ = curl_slist_append(headers_, "Cache-Control: no-cache");
    CURL* h = handle_;
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Only the web: neither the page nor a redirect may make us read a local file or another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Every fetch gets a connection of its own.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // The start of the program waits for these fetches: a dead network must not hold it for ever.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeouts_.connectSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    // Fetches run on a worker thread too; the resolver must not use signals there.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReadSize);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    return true;
  }

  bool transfer(const std::string& url, const std::function<bool(std::string_view)>& sink,
                const std::function<void(std::int64_t)>* onLength, Clock::time_point deadline) {
    // A cancelled worker gives up before it would wait for another thread's transfer.
    if (transferCancelled()) return false;
    std::lock_guard lock(mutex_);
    record(TransferOutcome{});
    if (url.empty() || !open()) return false;
    const long floorSeconds = std::max(0L, timeouts_.floorSeconds);
    Transfer transfer{handle_,
                      &sink,
                      onLength,
                      std::chrono::seconds(timeouts_.stallSeconds),
                      deadline,
                      std::chrono::seconds(floorSeconds),
                      static_cast<std::uint64_t>(std::max(0L, timeouts_.floorBytesPerSecond)) *
                          static_cast<std::uint64_t>(floorSeconds)};
    const std::string encodedUrl = withEncodedBlanks(url);
    curl_easy_setopt(handle_, CURLOPT_URL, encodedUrl.c_str());
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &transfer);
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(handle_);
    record(outcomeOf(result, transfer, errorText));
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, nullptr);
    return result == CURLE_OK || transfer.stopped;
  }

  TransferOutcome outcomeOf(CURLcode result, const Transfer& transfer, const char* errorText) const {
    TransferOutcome outcome;
    outcome.failure = failureOf(result, transfer);
    long status = 0;
    if (curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) outcome.httpStatus = status;
    long redirects = 0;
    if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK) outcome.redirects = redirects;
    const char* finalUrl = nullptr;
    if (curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl)
      outcome.finalUrl = finalUrl;
    if (outcome.failure != TransferOutcome::Failure::None)
      outcome.detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    return outcome;
  }

  void record(TransferOutcome outcome) {
    std::lock_guard lock(outcomeMutex_);
    outcome_ = std::move(outcome);
  }

  HttpTimeouts timeouts_;
  std::mutex mutex_;
  mutable std::mutex outcomeMutex_;
  TransferOutcome outcome_;
  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

}  // namespace

TransferCancel::TransferCancel(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), outer_(innermostCancel) {
  innermostCancel = this;
}

TransferCancel::~TransferCancel() { innermostCancel = outer_; }

bool transferCancelled() { return innermostCancel && innermostCancel->cancelled_ && innermostCancel->cancelled_(); }

std::unique_ptr<HttpClient> makeCurlHttpClient(HttpTimeouts timeouts) {
  return std::make_unique<CurlHttpClient>(timeouts);
}

HttpClient& processHttpClient() {
  static HttpClient* const client = makeCurlHttpClient().release();
  return *client;
}

}  // namespace tomeferry::platform
