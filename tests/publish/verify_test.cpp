// verify: the reader's start, played against a real loopback server, installing nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "loopback_server.h"
#include "publish_fixtures.h"
#include "publish_runner.h"

namespace tomeferry::testing {
namespace {

const std::string kSeparator = "aaaaaxxxx";

std::string page(const std::vector<std::string>& fields) {
  std::string text = "<html><body>";
  for (const std::string& field : fields) text += "field qwer" + field + "qwer\r\n";
  return text + "</body></html>";
}

struct VerifyCase {
  const char* name;
  std::function<std::vector<std::string>(const std::string& packageUrl)> fields;
  std::function<Response()> package;  // null: the server has no package
  std::vector<std::string> recorded;   // PROGRAM CATALOGUE, or none
  int exitCode;
  const char* catalogueAction;  // "" when the page is refused before
  int books;
  const char* programAction;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> fourFields(const std::string& packageUrl) {
  return {"4.1", "http://example.org/tf/", "20261212", packageUrl};
}

Response packageOf(const std::string& bytes) { return Response::ok(bytes); }
const std::string& newCatalogue() {
  static const std::string bytes = fixture("catalogue-new.mdb");
  return bytes;
}

const VerifyCase kCases[] = {
    {"new_catalogue_and_program", fourFields, [] { return packageOf("header" + kSeparator + newCatalogue() + kSeparator); },
     {"4.0", "20261201"}, 0, "install", 5, "announce", {}, {}},
    {"nothing_new", fourFields, [] { return packageOf("header" + kSeparator + newCatalogue() + kSeparator); },
     {"4.1", "20261212"}, 0, "none", 0, "none", {}, {}},
    // Versions are exact texts: a lower one and a longer spelling count as different.
    {"lower_version_differs", fourFields, [] { return packageOf(kSeparator + newCatalogue()); },
     {"4.10", "20261213"}, 0, "install", 5, "announce", {}, {}},
    {"no_recorded_versions", fourFields, [] { return packageOf(kSeparator + newCatalogue() + kSeparator + "tail"); },
     {}, 0, "install", 5, "announce", {}, {}},
    {"separator_at_the_end", fourFields, [] { return packageOf("x" + kSeparator + newCatalogue() + kSeparator); },
     {"4.1", "1"}, 0, "install", 5, "none", {}, {}},
    {"three_fields", [](const std::string&) { return std::vector<std::string>{"4.1", "http://example.org/", "2"}; }, nullptr,
     {"4.0", "1"}, 1, "", 0, "", {"too-few-fields:1"}, {}},
    {"no_separator", fourFields, [] { return packageOf(newCatalogue()); }, {"4.1", "1"}, 1, "refuse", 0, "none",
     {"package-refused:1"}, {}},
    {"piece_not_a_catalogue", fourFields, [] { return packageOf("h" + kSeparator + std::string(8192, 'z') + kSeparator); },
     {"4.1", "1"}, 1, "refuse", 0, "none", {"package-refused:1"}, {}},
    {"catalogue_cut_short", fourFields,
     [] { return packageOf("h" + kSeparator + newCatalogue().substr(0, newCatalogue().size() - 4096)); },
     {"4.1", "1"}, 1, "refuse", 0, "none", {"package-refused:1"}, {}},
    {"package_missing", fourFields, nullptr, {"4.1", "1"}, 1, "refuse", 0, "none", {"package-refused:1"}, {}},
    {"package_broken_off", fourFields,
     [] {
       Response r = packageOf("h" + kSeparator + newCatalogue());
       r.end = Response::End::Reset;
       r.cutAfter = 5000;
       return r;
     },
     {"4.1", "1"}, 1, "refuse", 0, "none", {"package-refused:1"}, {}},
    {"program_address_not_web",
     [](const std::string& url) { return std::vector<std::string>{"4.1", "file:///tmp/x", "1", url}; }, nullptr,
     {"4.0", "1"}, 0, "none", 0, "announce", {}, {"program-address-not-opened:1"}},
};

class Verify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verify, SaysWhatAReaderWouldDo) {
  const VerifyCase& c = GetParam();
  LoopbackServer server;
  const std::string packageUrl = server.url("/tf/cat.pkg");
  server.serve("/tf/notice.html", Response::ok(page(c.fields(packageUrl))));
  if (c.package) server.serve("/tf/cat.pkg", c.package());
  else server.serve("/tf/cat.pkg", [] { Response r = Response::ok("<html>Not Found</html>"); r.status = 404; r.reason = "Not Found"; return r; }());

  std::vector<std::string> args{"verify", server.url("/tf/notice.html"), "--json"};
  if (!c.recorded.empty()) args.insert(args.end(), {"--recorded", c.recorded[0], c.recorded[1]});
  const PublishRun run = runPublish(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const QJsonObject json = run.json();
  EXPECT_EQ(findingKinds(json["errors"].toArray()), c.errors);
  EXPECT_EQ(findingKinds(json["warnings"].toArray()), c.warnings);
  EXPECT_EQ(str(json["catalogue"]["action"].toString()), c.catalogueAction);
  EXPECT_EQ(json["catalogue"]["books"].toInt(), c.books);
  EXPECT_EQ(str(json["program"]["action"].toString()), c.programAction);
  ASSERT_EQ(run.errorLines().size(), c.errors.size()) << run.err;
  for (const std::string& line : run.errorLines())
    EXPECT_EQ(line.rfind("tomeferry-publish: " + server.url("/tf/notice.html") + ": ", 0), 0u) << line;
  // The package is fetched only when a reader would fetch it.
  EXPECT_EQ(server.requestCount("/tf/cat.pkg") > 0, std::string(c.catalogueAction) == "install" ||
                                                        std::string(c.catalogueAction) == "refuse");
}

INSTANTIATE_TEST_SUITE_P(Pages, Verify, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused package is named with the reason a reader's refresh refuses it.
TEST(VerifyRefusal, SaysWhy) {
  struct Case {
    Response package;
    const char* says;
  };
  Response brokenOff = packageOf("h" + kSeparator + newCatalogue());
  brokenOff.end = Response::End::Reset;
  brokenOff.cutAfter = 5000;
  const Case cases[] = {
      {packageOf(newCatalogue()), "no separator"},
      {packageOf("h" + kSeparator + kSeparator + "t"), "empty catalogue"},
      {brokenOff, "could not be downloaded whole"},
      {packageOf(kSeparator + std::string(8192, 'z')), "refresh refuses"},
  };
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve("/n.html", Response::ok(page(fourFields(server.url("/p.pkg")))));
    server.serve("/p.pkg", c.package);
    const PublishRun run = runPublish({"verify", server.url("/n.html")});
    EXPECT_EQ(run.exitCode, 1) << c.says;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_NE(run.err.find(server.url("/p.pkg")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// The page is asked for exactly as the reader asks for it.
TEST(VerifyRequest, IsTheReadersRequest) {
  LoopbackServer server;
  server.serve("/n.html", Response::ok(page({"1", "http://a/", "2", server.url("/p.pkg")})));
  server.serve("/p.pkg", Response::ok(kSeparator + newCatalogue()));
  const PublishRun run = runPublish({"verify", server.url("/n.html#part"), "--recorded", "1", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /n.html HTTP/1.0");
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  EXPECT_NE(run.out.find("catalogue: no change"), std::string::npos) << run.out;
}

TEST(VerifyUnreachable, IsAnErrorInOneLine) {
  struct Case {
    std::string url;
    const char* says;
  };
  LoopbackServer server;
  server.serve("/empty.html", Response::ok(""));
  for (const Case& c : {Case{"http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/notice.html", "cannot be fetched"},
                        Case{server.url("/empty.html"), "is empty"}}) {
    const PublishRun run = runPublish({"verify", c.url});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("tomeferry-publish: " + c.url + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tomeferry::testing
