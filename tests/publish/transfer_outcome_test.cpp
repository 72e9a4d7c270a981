// The HTTP client's account of how a transfer ended, against a real loopback server: what the
// publisher's tool needs to name the cause of a failed fetch. What the fetch gives is unchanged.
#include <gtest/gtest.h>

#include "loopback_server.h"
#include "platform/http_client.h"

namespace tomeferry::testing {
namespace {

using platform::TransferOutcome;
using Failure = TransferOutcome::Failure;

// Sends a body of `bytes` bytes in 16-byte chunks with `pause` between them. With the /drip
// values, 4096 bytes at 16 bytes per 20 ms come to about 5 s and 800 bytes per second.
Response dripping(std::size_t bytes, std::chrono::milliseconds pause) {
  Response r = Response::ok(std::string(bytes, 'x'));
  r.chunkSize = 16;
  r.pause = pause;
  return r;
}

TEST(TransferOutcome, NamesStatusRedirectsAndFailures) {
  LoopbackServer server;
  server.serve("/ok", Response::ok("page"));
  server.serve("/gone", [] {
    Response r = Response::ok("<html>Not Found</html>");
    r.status = 404;
    r.reason = "Not Found";
    return r;
  }());
  server.serve("/moved", Response::redirect("/moved-again", 301));
  server.serve("/moved-again", Response::redirect("/ok"));
  server.serve("/hang", [] {
    Response r = Response::ok(std::string(100, 'x'));
    r.end = Response::End::Hang;
    r.cutAfter = 10;
    return r;
  }());
  server.serve("/reset", [] {
    Response r = Response::ok(std::string(10000, 'x'));
    r.end = Response::End::Reset;
    r.cutAfter = 100;
    return r;
  }());
  server.serve("/drip", dripping(4096, std::chrono::milliseconds(20)));

  struct Case {
    const char* name;
    platform::HttpTimeouts timeouts;
    std::string url;
    bool page;  // fetch() rather than fetchTo()
    Failure failure;
    long status;
    long redirects;
  };
  // quick ends a transfer after 1 s of stall or of page time, and floorSeconds 0 turns the speed
  // floor off.
  platform::HttpTimeouts quick;
  quick.stallSeconds = 1;
  quick.pageSeconds = 1;
  quick.floorSeconds = 0;
  // The 60-second page limit means only the floor of 100000 bytes per second can end the /drip
  // fetch, which runs at about 800 bytes per second.
  platform::HttpTimeouts floor = quick;
  floor.pageSeconds = 60;
  floor.floorSeconds = 1;
  floor.floorBytesPerSecond = 100000;
  // The redirected case counts two hops, /moved to /moved-again to /ok. An empty address is never
  // tried, so its status is 0.
  const Case cases[] = {
      {"ok", quick, server.url("/ok"), true, Failure::None, 200, 0},
      {"not_found", quick, server.url("/gone"), false, Failure::None, 404, 0},
      {"redirected", quick, server.url("/moved"), true, Failure::None, 200, 2},
      {"unreachable", quick, "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/", true,
       Failure::Unreachable, 0, 0},
      {"stalled", quick, server.url("/hang"), false, Failure::Stalled, 200, 0},
      {"broken_off", quick, server.url("/reset"), false, Failure::BrokenOff, 200, 0},
      {"page_too_long", quick, server.url("/drip"), true, Failure::PageTimeout, 200, 0},
      {"below_the_floor", floor, server.url("/drip"), false, Failure::TooSlow, 200, 0},
      {"no_address", quick, "", true, Failure::NotTried, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh client, so lastOutcome reflects only that case's transfer.
    auto http = platform::makeCurlHttpClient(c.timeouts);
    if (c.page) {
      http->fetch(c.url, 1 << 20);
    } else {
      http->fetchTo(c.url, [](std::string_view) { return true; });
    }
    const TransferOutcome outcome = http->lastOutcome();
    EXPECT_EQ(outcome.failure, c.failure) << c.name << ": " << outcome.detail;
    EXPECT_EQ(outcome.httpStatus, c.status) << c.name;
    EXPECT_EQ(outcome.redirects, c.redirects) << c.name;
    // detail is empty for exactly the None and NotTried outcomes; every real failure must carry a
    // description.
    EXPECT_EQ(outcome.detail.empty(), c.failure == Failure::None || c.failure == Failure::NotTried)
        << c.name << ": " << outcome.detail;
  }
}

TEST(TransferOutcome, FinalAddressAfterRedirects) {
  LoopbackServer server;
  server.serve("/a", Response::redirect("/b"));
  server.serve("/b", Response::ok("b"));
  auto http = platform::makeCurlHttpClient();
  EXPECT_EQ(http->fetch(server.url("/a"), 100), "b");
  EXPECT_EQ(http->lastOutcome().finalUrl, server.url("/b"));
  // A sink that stops the transfer is no failure.
  EXPECT_TRUE(http->fetchTo(server.url("/b"), [](std::string_view) { return false; }));
  EXPECT_EQ(http->lastOutcome().failure, Failure::None);
}

}  // namespace
}  // namespace tomeferry::testing
