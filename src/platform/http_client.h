#pragma once
// HTTP and HTTPS GET. Failures are never reported through the fetch itself: they yield the
// bytes read so far. A caller that must tell a user why may ask lastOutcome() afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tomeferry::platform {

// How a transfer ended, beyond the bytes it gave: what a publisher needs to hear to fix a site.
struct TransferOutcome {
  enum class Failure {
    None,            // the body was read to its end, or the sink stopped it
    NotTried,        // no transfer was made (an empty address, no handle)
    Unreachable,     // the host was not found or refused the connection
    ConnectTimeout,  // no connection within the connect time-out
    Certificate,     // the server's certificate was not accepted
    Tls,             // the secure connection could not be set up for another reason
    Stalled,         // nothing arrived for the stall time-out
    TooSlow,         // the body came in below the floor rate
    PageTimeout,     // a whole page did not arrive within its time-out
    TooManyRedirects,
    Cancelled,  // the thread's transfers were cancelled (TransferCancel)
    BrokenOff,  // the connection ended or broke before the whole body came
    Other,
  };
  Failure failure = Failure::NotTried;
  long httpStatus = 0;   // of the last response received; 0 when none came
  long redirects = 0;    // redirects followed on the way
  std::string finalUrl;  // the address last asked for (after the redirects)
  std::string detail;    // the HTTP library's own words about a failure, or ""
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Whole body of `url` (the status is not examined; an error page's body is the result).
  // A transfer that fails midway gives the bytes received until then, usually none.
  // A body that grows past `maxBytes` gives empty bytes.
  virtual std::string fetch(const std::string& url, std::size_t maxBytes) = 0;
  // Streams the body of `url` to `sink`, piece by piece as it arrives. The sink returns
  // false to stop the transfer early. Returns true when the body was read to its end
  // or the sink stopped it, false when the transfer failed (even after some bytes).
  // `onLength`, when given, learns the body's length as the server announced it (-1 when it
  // named none) before the first piece reaches the sink.
  virtual bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink,
                       const std::function<void(std::int64_t)>& onLength) = 0;
  bool fetchTo(const std::string& url, const std::function<bool(std::string_view)>& sink) {
    return fetchTo(url, sink, {});
  }
  // How the last fetch on this client ended. Clients that keep no record say NotTried.
  virtual TransferOutcome lastOutcome() const { return {}; }
};

struct HttpTimeouts {
  long connectSeconds = 10;  // to open the connection
  long stallSeconds = 20;    // with no byte received, the transfer is abandoned
  // A whole page fetched with fetch() must arrive within this, so a server that sends a
  // byte now and then cannot hold the caller either. A stream (fetchTo) may take as long as a
  // large package needs: the floor rate below and a TransferCancel end it instead.
  long pageSeconds = 60;
  // A transfer whose body brings fewer than floorBytesPerSecond × floorSeconds bytes in a
  // stretch of floorSeconds (stretches counted one after another from its start) is abandoned
  // as failed: a server that trickles a byte now and then cannot hold a package download for
  // ever, while a slow line far above the floor (a 200 MB package at 50 KB/s) is not touched.
  // floorSeconds 0 turns the floor off.
  long floorBytesPerSecond = 1024;
  long floorSeconds = 60;
};

// A client on libcurl with the given time-outs (tests use short ones). Its one libcurl
// handle is opened at the first fetch and kept; fetches on it are serialised.
std::unique_ptr<HttpClient> makeCurlHttpClient(HttpTimeouts timeouts = {});

// While one exists, every transfer that its thread makes (on any client) asks `cancelled` from
// libcurl's progress callback, which runs several times a second even while no byte comes, and
// ends as failed once it answers true. A worker's transfer can so be given up promptly by another
// thread, which may then fetch with the same client. Scopes nest; the innermost one counts.
class TransferCancel {
 public:
  explicit TransferCancel(std::function<bool()> cancelled);
  ~TransferCancel();
  TransferCancel(const TransferCancel&) = delete;
  TransferCancel& operator=(const TransferCancel&) = delete;

 private:
  std::function<bool()> cancelled_;
  const TransferCancel* outer_;
  friend bool transferCancelled();
};

// Whether the innermost TransferCancel of this thread asks to stop; false without one.
bool transferCancelled();

// The process-wide client on libcurl with the default time-outs, opened at its first fetch
// and never closed, so a detached worker may still use it while the process ends.
HttpClient& processHttpClient();

}  // namespace tomeferry::platform
