/*
 * Drives the curl-based HttpClient against a LoopbackServer that records each request and can send
 * chosen statuses, headers, chunk sizes, pauses, stalls, resets and cut-short bodies. fetch(url,
 * max) returns the whole body as a string, even for an error status, and returns an empty string
 * on failure or when the body exceeds max. fetchTo(url, sink) streams pieces to the sink and
 * reports true only if the transfer ends properly or the sink stops it. Timeouts come from the
 * options given to makeCurlHttpClient. A per-thread TransferCancel scope can abort transfers.
 * Proxy settings from the environment and the single process-wide client are covered as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include "loopback_server.h"
#include "platform/http_client.h"
#include "test_files.h"
#include "update/notice_fields.h"

namespace tomeferry {
namespace {

using testing::LoopbackServer;
using testing::Response;

// Seeded Mersenne Twister bytes, so each case gets the same binary body, including zero and high
// bytes, on every run.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

class HttpClientTest : public ::testing::Test {
 protected:
  LoopbackServer server;
  // A one-second stall limit keeps the silent and stalling server cases down to about a second
  // each.
  std::unique_ptr<platform::HttpClient> http = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 1});
  std::string fetch(const std::string& path, std::size_t max = SIZE_MAX) { return http->fetch(server.url(path), max); }
};

TEST_F(HttpClientTest, SendsAPlainOldBrowserRequestWithoutFragment) {
  server.serve("/notice.html", Response::ok("page"));
  EXPECT_EQ(fetch("/notice.html?v=1#part2"), "page");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  // The fragment "#part2" is dropped and the query kept, in an HTTP/1.0 request line.
  EXPECT_EQ(r.requestLine, "GET /notice.html?v=1 HTTP/1.0");
  EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(r.header("Accept"), "*/*");
  EXPECT_EQ(r.header("Pragma"), "no-cache");
  EXPECT_EQ(r.header("Cache-Control"), "no-cache");
  EXPECT_FALSE(r.hasHeader("Referer"));
  EXPECT_FALSE(r.hasHeader("Accept-Encoding"));
}

TEST_F(HttpClientTest, BlanksInTheAddressAreSentEncoded) {
  server.serve("/new%20books/a%20b.pkg", Response::ok("package"));
  EXPECT_EQ(fetch("/new books/a b.pkg?name=x y#part 2"), "package");
  std::string streamed;
  EXPECT_TRUE(http->fetchTo(server.url("/new books/a b.pkg"), [&](std::string_view piece) {
    streamed.append(piece);
    return true;
  }));
  EXPECT_EQ(streamed, "package");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Blanks in the path and query are sent as %20, and the fragment "#part 2" is dropped here too.
  EXPECT_EQ(requests[0].requestLine, "GET /new%20books/a%20b.pkg?name=x%20y HTTP/1.0");
  EXPECT_EQ(requests[1].requestLine, "GET /new%20books/a%20b.pkg HTTP/1.0");
}

TEST_F(HttpClientTest, FollowsRedirects) {
  server.serve("/old", Response::redirect("/middle", 301));
  server.serve("/middle", Response::redirect(server.url("/new")));
  server.serve("/new", Response::ok("moved here"));
  EXPECT_EQ(fetch("/old"), "moved here");
  // A relative 301 is followed by an absolute redirect, and the final page is asked for exactly
  // once.
  EXPECT_EQ(server.requestCount("/new"), 1u);
}

TEST_F(HttpClientTest, AnErrorPageBodyIsTheResult) {
  Response r = Response::ok("<html>server error</html>");
  r.status = 500;
  r.reason = "Internal Server Error";
  server.serve("/broken", r);
  EXPECT_EQ(fetch("/broken"), "<html>server error</html>");
  // The unserved path gets the server's default not-found page, and its body is returned rather
  // than an empty string.
  EXPECT_EQ(fetch("/missing"), "<html><body>no such page</body></html>");  // 404
}

struct BodyCase {
  const char* name;
  std::size_t size;
  bool contentLength;
  std::size_t chunkSize;
  int pauseMs;
  friend void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }
};

class LargeBodyTest : public HttpClientTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(LargeBodyTest, IsReadWhole) {
  const BodyCase& c = GetParam();
  // Seeding with the size gives each case its own reproducible body.
  Response r = Response::ok(randomBytes(c.size, static_cast<unsigned>(c.size)));
  r.contentLength = c.contentLength;
  r.chunkSize = c.chunkSize;
  r.pause = std::chrono::milliseconds(c.pauseMs);
  server.serve("/body", r);
  const std::string got = fetch("/body");
  EXPECT_EQ(got.size(), r.body.size());
  // EXPECT_TRUE instead of EXPECT_EQ keeps gtest from printing multi-megabyte binary strings when
  // they differ.
  EXPECT_TRUE(got == r.body);

  std::string streamed;
  EXPECT_TRUE(http->fetchTo(server.url("/body"), [&](std::string_view piece) {
    streamed.append(piece);
    return true;
  }));
  EXPECT_TRUE(streamed == r.body);
}

INSTANTIATE_TEST_SUITE_P(Bodies, LargeBodyTest,
                         ::testing::Values(BodyCase{"Empty", 0, true, 0, 0},
                                           BodyCase{"SmallNoLength", 100, false, 0, 0},
                                           BodyCase{"OverOneHundredKiB", 300'000, true, 0, 0},
                                           BodyCase{"OverOneHundredKiBNoLength", 300'000, false, 0, 0},
                                           BodyCase{"InPausedSends", 150'000, true, 7'000, 5},
                                           BodyCase{"InPausedSendsNoLength", 150'000, false, 7'000, 5},
                                           BodyCase{"Megabytes", 5'000'000, true, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, RefusedConnectionGivesEmptyBytes) {
  const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/";
  EXPECT_EQ(http->fetch(url, SIZE_MAX), "");
  EXPECT_FALSE(http->fetchTo(url, [](std::string_view) { return true; }));
}

TEST_F(HttpClientTest, SilentServerIsGivenUp) {
  Response r;
  r.silent = true;
  server.serve("/silent", r);
  EXPECT_EQ(fetch("/silent"), "");
}

TEST_F(HttpClientTest, StallMidBodyGivesTheBytesSoFarAndFailsAStream) {
  Response r = Response::ok(std::string(50'000, 'x'));
  r.end = Response::End::Hang;
  r.cutAfter = 20'000;
  server.serve("/stall", r);
  // The server hangs after 20,000 of 50,000 bytes; once the one-second stall limit passes, fetch
  // returns what came so far.
  EXPECT_EQ(fetch("/stall"), std::string(20'000, 'x'));
  std::size_t streamed = 0;
  EXPECT_FALSE(http->fetchTo(server.url("/stall"), [&](std::string_view piece) {
    streamed += piece.size();
    return true;
  }));
  // The stream fails, yet the sink has already been handed all 20,000 bytes.
  EXPECT_EQ(streamed, 20'000u);
}

// Another thread gives a transfer up even while no byte comes (the progress callback asks), long
// before the stall limit; a thread without a cancel of its own fetches on meanwhile, and a cancel
// that answers true already lets no request out.
TEST(HttpClientCancel, AnotherThreadEndsAStalledTransferAtOnce) {
  LoopbackServer server;
  Response r = Response::ok(std::string(50'000, 'x'));
  r.end = Response::End::Hang;
  r.cutAfter = 20'000;
  server.serve("/stall", r);
  server.serve("/page", Response::ok("page"));
  auto http = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 120, .pageSeconds = 120});

  std::atomic<bool> cancel{false};
  std::atomic<std::size_t> streamed{0};
  bool received = true;
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    const platform::TransferCancel scope([&cancel] { return cancel.load(); });
    received = http->fetchTo(server.url("/stall"), [&](std::string_view piece) {
      streamed += piece.size();
      return true;
    });
  });
  // Waits at most 1000 × 10 ms = 10 s for the first 20,000 bytes, then cancels while the server is
  // hanging.
  for (int i = 0; i < 1000 && streamed.load() < 20'000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  cancel = true;
  worker.join();
  EXPECT_FALSE(received);
  EXPECT_EQ(streamed.load(), 20'000u);
  // The stall and page limits are 120 s, so ending well within 30 s shows that the cancel, not a
  // timeout, stopped the transfer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));

  EXPECT_EQ(http->fetch(server.url("/page"), SIZE_MAX), "page");  // no cancel on this thread
  {
    const platform::TransferCancel scope([] { return true; });
    EXPECT_EQ(http->fetch(server.url("/page"), SIZE_MAX), "");
    EXPECT_FALSE(http->fetchTo(server.url("/page"), [](std::string_view) { return true; }));
  }
  // Only the uncancelled fetch reached the server; with the cancel already true, neither call sent
  // a request.
  EXPECT_EQ(server.requestCount("/page"), 1u);
  // Once the scope is destroyed, this thread no longer reports a cancel.
  EXPECT_FALSE(platform::transferCancelled());
}

// A byte now and then never trips the stall limit; the page limit still ends the fetch.
TEST(HttpClientPageLimit, ATrickleOfBytesCannotHoldAPageFetch) {
  LoopbackServer server;
  Response r = Response::ok(std::string(200, 'x'));
  r.chunkSize = 1;
  r.pause = std::chrono::milliseconds(100);
  server.serve("/trickle", r);
  auto http = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 1, .pageSeconds = 1});
  const std::string page = http->fetch(server.url("/trickle"), SIZE_MAX);
  // 200 bytes at one per 100 ms would take about 20 s; the one-second page limit ends the fetch
  // first.
  EXPECT_LT(page.size(), 200u);  // cut off: about ten bytes arrive in the second allowed
  // A stream, such as a catalogue package, has no overall limit.
  std::size_t streamed = 0;
  EXPECT_TRUE(http->fetchTo(server.url("/trickle"), [&](std::string_view piece) {
    streamed += piece.size();
    // The sink stops after 30 bytes, about three seconds, well past the one-second page limit;
    // since the sink chose to stop, fetchTo still returns true.
    return streamed < 30;
  }));
}

TEST_F(HttpClientTest, ResetMidBodyFailsAStream) {
  // The reset must fail the stream whether or not a Content-Length was sent.
  for (const bool contentLength : {true, false}) {
    Response r = Response::ok(randomBytes(400'000, 3));
    r.contentLength = contentLength;
    r.chunkSize = 50'000;
    r.pause = std::chrono::milliseconds(20);
    r.end = Response::End::Reset;
    // The connection is reset after 200,000 of 400,000 bytes, sent in 50,000-byte chunks with 20
    // ms pauses.
    r.cutAfter = 200'000;
    server.serve("/reset", r);
    EXPECT_FALSE(http->fetchTo(server.url("/reset"), [](std::string_view) { return true; }))
        << "content length " << contentLength;
  }
}

TEST_F(HttpClientTest, ACutShortBodyFailsAStream) {
  // The server announces more than it sends, then closes in order.
  Response r = Response::ok(std::string(10'000, 'y'));
  r.headers.emplace_back("X-Note", "short");
  r.cutAfter = 4'000;
  r.end = Response::End::Close;
  server.serve("/short", r);
  EXPECT_FALSE(http->fetchTo(server.url("/short"), [](std::string_view) { return true; }));
}

TEST_F(HttpClientTest, ASinkMayStopTheTransfer) {
  Response r = Response::ok(std::string(2'000'000, 'z'));
  r.chunkSize = 10'000;
  server.serve("/long", r);
  std::size_t got = 0;
  EXPECT_TRUE(http->fetchTo(server.url("/long"), [&](std::string_view piece) {
    got += piece.size();
    // Returning false once 30,000 bytes have come stops the transfer early, which still counts as
    // success.
    return got < 30'000;
  }));
  EXPECT_LT(got, 2'000'000u);
}

TEST_F(HttpClientTest, BodiesPastTheLimitGiveEmptyBytes) {
  // A body of exactly the limit is returned whole; one byte more gives an empty string, with and
  // without Content-Length.
  const std::size_t limit = update::kMaxNoticePageBytes;
  for (const bool contentLength : {true, false}) {
    Response r = Response::ok(std::string(limit, 'q'));
    r.contentLength = contentLength;
    server.serve("/at-limit", r);
    EXPECT_EQ(fetch("/at-limit", limit).size(), limit);
    r.body.push_back('q');
    server.serve("/past-limit", r);
    EXPECT_EQ(fetch("/past-limit", limit), "");
  }
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetched) {
  testing::TempDir dir;
  testing::writeFile(dir / "local.txt", "qwer1qwer");
  EXPECT_EQ(http->fetch("file://" + (dir / "local.txt").string(), SIZE_MAX), "");
  server.serve("/to-file", Response::redirect("file://" + (dir / "local.txt").string()));
  EXPECT_EQ(fetch("/to-file"), "");
  // An empty address also gives an empty string and sends nothing.
  EXPECT_EQ(http->fetch("", SIZE_MAX), "");
  EXPECT_TRUE(server.requests().size() == 1u);  // only /to-file reached the server
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnvironment {
 public:
  // Saves the current value, or its absence, before changing it, so a null value unsets the
  // variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores in reverse order so a name set twice ends at its first saved value: setting X to "a"
  // and then "b" while X was unset saves (unset, "a"), and the reverse walk sets "a" and then
  // unsets X.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(HttpClientTest, GoesThroughTheSystemsProxy) {
  ScopedEnvironment env;
  // Points http_proxy at the loopback server and clears both spellings of the bypass list, so the
  // fetch for the invalid host must go through the proxy.
  env.set("http_proxy", server.url("").c_str());
  env.set("no_proxy", nullptr);
  env.set("NO_PROXY", nullptr);
  server.serve("http://notice.example.invalid/n.html", Response::ok("via proxy"));
  EXPECT_EQ(http->fetch("http://notice.example.invalid/n.html#top", SIZE_MAX), "via proxy");
  ASSERT_EQ(server.requests().size(), 1u);
  // Through a proxy the request line carries the absolute address, still without the fragment.
  EXPECT_EQ(server.requests()[0].requestLine, "GET http://notice.example.invalid/n.html HTTP/1.0");
}

TEST_F(HttpClientTest, TheProcessClientIsOneAndWorks) {
  server.serve("/p", Response::ok("shared"));
  // Both calls return the same object, and a fetch through it works with a 100-byte limit, which
  // the six-byte body fits.
  EXPECT_EQ(&platform::processHttpClient(), &platform::processHttpClient());
  EXPECT_EQ(platform::processHttpClient().fetch(server.url("/p"), 100), "shared");
}

}  // namespace
}  // namespace tomeferry
