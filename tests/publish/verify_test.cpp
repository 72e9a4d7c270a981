// verify: the reader's start, played against a real loopback server, installing nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "loopback_server.h"
#include "publish_fixtures.h"
#include "publish_runner.h"

// Declared here so posix_spawnp can pass the test's own environment to the openssl children it
// starts.
extern char** environ;

namespace tomeferry::testing {
namespace {

// Builds the notice page: each field is placed between "qwer" markers and followed by CRLF, inside
// a bare html body; for example {"4.1", "x"} gives "<html><body>field qwer4.1qwer\r\nfield
// qwerxqwer\r\n</body></html>".
std::string page(const std::vector<std::string>& fields) {
  std::string text = "<html><body>";
  for (const std::string& field : fields) text += "field qwer" + field + "qwer\r\n";
  return text + "</body></html>";
}

// One row of the parameterised table: how to build the page's fields from the package URL, what
// the package path answers, the versions given as --recorded, and what the exit code and JSON
// report must then say.
struct VerifyCase {
  const char* name;
  std::function<std::vector<std::string>(const std::string& packageUrl)> fields;
  std::function<Response()> package;  // null: the server has no package
  // When not empty it must hold at least two entries: the test passes elements 0 and 1 after
  // --recorded and ignores the rest.
  std::vector<std::string> recorded;  // PROGRAM CATALOGUE, or none
  int exitCode;
  // Compared with the report's catalogue.action; it also decides whether the package must have
  // been requested, which is expected only for "install" and "refuse".
  const char* catalogueAction;  // "" when the page is refused before
  int books;
  const char* programAction;
  // Finding kinds in report order, compared whole, so an extra or reordered finding fails the
  // case.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

// The page's fields in order: program version, program address, catalogue date, package URL; the
// version is compared with --recorded's first value and the date with its second, as the
// nothing_new row shows.
std::vector<std::string> fourFields(const std::string& packageUrl) {
  return {"4.1", "http://example.org/tf/", "20261212", packageUrl};
}

Response packageOf(const std::string& bytes) { return Response::ok(bytes); }
// Read from the fixture once and kept in a function-local static, so every row and test shares the
// same bytes by reference.
const std::string& newCatalogue() {
  static const std::string bytes = fixture("catalogue-new.mdb");
  return bytes;
}

// clang-format off
const VerifyCase kVerifyCases[] = {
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
       // The package is a separator and a whole catalogue with no closing separator; the lines
       // below make the server break the transfer off.
       Response r = packageOf("h" + kSeparator + newCatalogue());
       // The connection is ended by a reset rather than a normal close.
       r.end = Response::End::Reset;
       // The cut comes after 5000 bytes, well inside the catalogue.
       r.cutAfter = 5000;
       return r;
     },
     {"4.1", "1"}, 1, "refuse", 0, "none", {"package-refused:1"}, {}},
    {"program_address_not_web",
     [](const std::string& url) { return std::vector<std::string>{"4.1", "file:///tmp/x", "1", url}; }, nullptr,
     {"4.0", "1"}, 0, "none", 0, "announce", {}, {"program-address-not-opened:1"}},
};

// Parameterised over kVerifyCases; the instantiation names each test after the case's name field.
class Verify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(Verify, SaysWhatAReaderWouldDo) {
  const VerifyCase& c = GetParam();
  LoopbackServer server;
  // The URL is taken from the running server before the page is built, because the page must carry
  // this server's own port.
  const std::string packageUrl = server.url("/tf/cat.pkg");
  server.serve("/tf/notice.html", Response::ok(page(c.fields(packageUrl))));
  // With no package the path still answers, with a 404 HTML page, so the package_missing row
  // checks that an error status is refused rather than read as a catalogue.
  if (c.package) server.serve("/tf/cat.pkg", c.package());
  else server.serve("/tf/cat.pkg", [] { Response r = Response::ok("<html>Not Found</html>"); r.status = 404; r.reason = "Not Found"; return r; }());

  std::vector<std::string> args{"verify", server.url("/tf/notice.html"), "--json"};
  // Without --recorded the program is given no versions; the no_recorded_versions row expects an
  // install in that case.
  if (!c.recorded.empty()) args.insert(args.end(), {"--recorded", c.recorded[0], c.recorded[1]});
  const PublishRun run = runPublish(args);
  // The program's output is streamed only when the exit code differs, to show why.
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const QJsonObject json = run.json();
  EXPECT_EQ(findingKinds(json["errors"].toArray()), c.errors);
  EXPECT_EQ(findingKinds(json["warnings"].toArray()), c.warnings);
  EXPECT_EQ(str(json["catalogue"]["action"].toString()), c.catalogueAction);
  EXPECT_EQ(json["catalogue"]["books"].toInt(), c.books);
  EXPECT_EQ(str(json["program"]["action"].toString()), c.programAction);
  // Each error finding must also appear as exactly one stderr line, and each such line must start
  // with the program name and the page URL.
  ASSERT_EQ(run.errorLines().size(), c.errors.size()) << run.err;
  for (const std::string& line : run.errorLines())
    EXPECT_EQ(line.rfind("tomeferry-publish: " + server.url("/tf/notice.html") + ": ", 0), 0u) << line;
  // The package is fetched only when a reader would fetch it.
  EXPECT_EQ(server.requestCount("/tf/cat.pkg") > 0, std::string(c.catalogueAction) == "install" ||
                                                        std::string(c.catalogueAction) == "refuse");
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pages, Verify, ::testing::ValuesIn(kVerifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused package is named with the reason a reader's refresh refuses it.
TEST(VerifyRefusal, SaysWhy) {
  // Pairs a package answer with text that must appear in the single stderr line.
  struct Case {
    Response package;
    const char* says;
  };
  // Built outside the initializer because its end and cut point are set field by field after
  // construction.
  Response brokenOff = packageOf("h" + kSeparator + newCatalogue());
  brokenOff.end = Response::End::Reset;
  brokenOff.cutAfter = 5000;
  const Case cases[] = {
      {packageOf(newCatalogue()), "no separator"},
      {packageOf("h" + kSeparator + kSeparator + "t"), "empty catalogue"},
      {brokenOff, "could not be downloaded whole"},
      {packageOf(kSeparator + std::string(8192, 'z')), "refresh refuses"},
      // The server's own answer is named, not what its error page lacks.
      {[] {
         Response r = Response::ok("<html>Not Found</html>");
         r.status = 404;
         r.reason = "Not Found";
         return r;
       }(),
       "answers HTTP status 404"},
  };
  // A new server for each case, so each case's package answer and request log stand alone.
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve("/n.html", Response::ok(page(fourFields(server.url("/p.pkg")))));
    server.serve("/p.pkg", c.package);
    // No --recorded is given, so, as in the no_recorded_versions row, the package is fetched and
    // its refusal can show.
    const PublishRun run = runPublish({"verify", server.url("/n.html")});
    EXPECT_EQ(run.exitCode, 1) << c.says;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    // The error names the package URL, not only the page's.
    EXPECT_NE(run.err.find(server.url("/p.pkg")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// The page is asked for exactly as the reader asks for it.
TEST(VerifyRequest, IsTheReadersRequest) {
  LoopbackServer server;
  server.serve("/n.html", Response::ok(page({"1", "http://a/", "2", server.url("/p.pkg")})));
  server.serve("/p.pkg", Response::ok(kSeparator + newCatalogue()));
  // The URL carries a fragment and the recorded versions equal the page's first and third fields,
  // so nothing is new and only the page may be fetched.
  const PublishRun run = runPublish({"verify", server.url("/n.html#part"), "--recorded", "1", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto requests = server.requests();
  // A single request: the fragment is not sent, and the package is not fetched.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /n.html HTTP/1.0");
  // Header values are compared as exact strings.
  EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
  EXPECT_EQ(requests[0].header("Accept"), "*/*");
  // Without --json the human-readable report goes to standard output.
  EXPECT_NE(run.out.find("catalogue: no change"), std::string::npos) << run.out;
}

// Each unreachable page must yield exit code 1 and exactly one stderr line prefixed with the
// program name and the URL as given.
TEST(VerifyUnreachable, IsAnErrorInOneLine) {
  struct Case {
    std::string url;
    const char* says;
  };
  LoopbackServer server;
  // The page exists and answers 200 but with no body.
  server.serve("/empty.html", Response::ok(""));
  for (const Case& c :
       {Case{"http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/notice.html", "cannot be fetched"},
        Case{server.url("/empty.html"), "is empty"}}) {
    // rfind with start 0 checks only that the line begins with the prefix.
    const PublishRun run = runPublish({"verify", c.url});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("tomeferry-publish: " + c.url + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

// A 404 whose body is an ordinary HTML page, so the status and not the content must decide the
// error.
Response notFound() {
  Response r = Response::ok("<html><body>Not Found</body></html>");
  r.status = 404;
  r.reason = "Not Found";
  return r;
}

// An https server on 127.0.0.1 whose certificate no reader's system trusts: openssl's own test
// server, with a certificate made for the test.
class UntrustedTlsServer {
 public:
  UntrustedTlsServer() {
    const std::string key = dir_.file("key.pem"), cert = dir_.file("cert.pem");
    // run waits for the certificate to be made; a spawn failure, non-zero exit or death by signal
    // all give a non-zero result here.
    if (run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "2",
             "-keyout", key, "-out", cert}) != 0) {
      ADD_FAILURE() << "openssl cannot make a certificate (is the openssl package installed?)";
      // Returning early leaves pid_ at -1, so the destructor kills nothing.
      return;
    }
    // The same port is used by url() and by the listening() check.
    port_ = LoopbackServer::closedPort();
    pid_ = start({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key,
                  "-www", "-quiet"});
    // It listens once its key is loaded.
    for (int i = 0; i < 500 && !listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Polling stops after 500 tries of 10 ms, about five seconds.
    if (!listening()) ADD_FAILURE() << "openssl s_server did not start";
  }
  // Only a child that was spawned is killed; waitpid reaps it so no zombie is left between tests.
  ~UntrustedTlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  // argv points into args' own strings, which is why args is taken by value and lives until the
  // spawn is done; posix_spawnp looks the program up on PATH, and all three standard streams go to
  // /dev/null so openssl's output stays out of the test log; -1 means the spawn failed.
  static pid_t start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // Gives the child's exit status, or -1 when it could not be spawned, could not be waited for, or
  // did not exit normally.
  static int run(std::vector<std::string> args) {
    const pid_t pid = start(std::move(args));
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A TCP connect to port_ on the loopback address succeeds only once s_server is accepting; the
  // socket is closed at once either way.
  bool listening() const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
  }

  // Holds key.pem and cert.pem; members are destroyed after the destructor body, so the files
  // outlive the server process.
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A page that cannot be read is named by what went wrong on the way: the server's status, the
// redirects it sent, a certificate the reader's system refuses.
TEST(VerifyUnreachable, NamesTheCause) {
  LoopbackServer server;
  server.serve("/gone.html", notFound());
  // A redirect to the 404 page, so the error must name both the final status and the redirect that
  // led there.
  server.serve("/moved.html", Response::redirect("/gone.html"));
  // One TLS server serves all the cases; its constructor may take several seconds.
  UntrustedTlsServer tls;
  struct Case {
    std::string url;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {server.url("/gone.html"), {"answers HTTP status 404"}},
      {server.url("/moved.html"), {"answers HTTP status 404", "after 1 redirect, at " + server.url("/gone.html")}},
      {tls.url("/notice.html"), {"certificate"}},
  };
  // Each expected text must occur somewhere in the single stderr line.
  for (const Case& c : cases) {
    const PublishRun run = runPublish({"verify", c.url});
    EXPECT_EQ(run.exitCode, 1) << c.url;
    ASSERT_EQ(run.errorLines().size(), 1u) << run.err;
    for (const std::string& says : c.says) EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  }
}

// A page reached through redirects works for readers, but the publisher hears where it lies.
TEST(VerifyRequest, SaysWhereARedirectLed) {
  LoopbackServer server;
  // A permanent redirect with status 301.
  server.serve("/old.html", Response::redirect("/n.html", 301));
  server.serve("/n.html", Response::ok(page({"1", "http://a/", "2", server.url("/p.pkg")})));
  // The recorded versions match the page's fields, so the run succeeds and only the redirect is
  // reported.
  const PublishRun run = runPublish({"verify", server.url("/old.html"), "--recorded", "1", "2"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("the page came after 1 redirect, from " + server.url("/n.html")), std::string::npos)
      << run.out;
  // A second run with --json must give the same redirect as a count and the final URL.
  const QJsonObject json = runPublish({"verify", server.url("/old.html"), "--recorded", "1", "2", "--json"}).json();
  EXPECT_EQ(json["redirects"].toInt(), 1);
  EXPECT_EQ(str(json["finalUrl"].toString()), server.url("/n.html"));
}

// How many books a reader would list from the package, and none is an error.
TEST(VerifyListing, CountsTheBooksAReaderLists) {
  // books is the count the package's catalogue holds, listed the count a reader would show; a case
  // with nothing listed must fail.
  struct Case {
    const char* name;
    std::string catalogue;
    int exitCode;
    int books;
    int listed;
  };
  // The middle case holds five books yet lists none, so it fails like the empty catalogue.
  const Case cases[] = {{"five", newCatalogue(), 0, 5, 5},
                        {"none_in_the_sixteen", catalogueListingNothing(), 1, 5, 0},
                        {"no_books", emptyCatalogue(), 1, 0, 0}};
  for (const Case& c : cases) {
    LoopbackServer server;
    server.serve("/n.html", Response::ok(page(fourFields(server.url("/p.pkg")))));
    server.serve("/p.pkg", packageOf("h" + kSeparator + c.catalogue + kSeparator));
    // The page's date "20261212" differs from the recorded "1", so each case goes on to fetch and
    // count the package.
    const PublishRun run = runPublish({"verify", server.url("/n.html"), "--recorded", "4.1", "1", "--json"});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.err;
    const QJsonObject json = run.json();
    EXPECT_EQ(json["catalogue"]["books"].toInt(-1), c.books) << c.name;
    EXPECT_EQ(json["catalogue"]["listed"].toInt(-1), c.listed) << c.name;
    // A failing case must report exactly one finding, package-lists-nothing.
    if (c.exitCode) {
      EXPECT_EQ(findingKinds(json["errors"].toArray()), std::vector<std::string>{"package-lists-nothing:1"}) << c.name;
    }
  }
  LoopbackServer server;
  server.serve("/n.html", Response::ok(page(fourFields(server.url("/p.pkg")))));
  server.serve("/p.pkg", packageOf("h" + kSeparator + newCatalogue() + kSeparator));
  // Without --json the counts appear in one sentence on standard output.
  const PublishRun run = runPublish({"verify", server.url("/n.html"), "--recorded", "4.1", "1"});
  EXPECT_NE(run.out.find("would install 5 books, a reader lists 5 of them"), std::string::npos) << run.out;
}

// On a terminal the download shows its progress line; the library is quieted only while it reads.
TEST(VerifyProgress, ReachesTheTerminal) {
  LoopbackServer server;
  server.serve("/n.html", Response::ok(page(fourFields(server.url("/p.pkg")))));
  // The package is sent in 16384-byte chunks with a 30 ms pause between them, so the download
  // lasts long enough to show progress.
  Response package = packageOf("h" + kSeparator + newCatalogue() + kSeparator);
  package.chunkSize = 16384;
  package.pause = std::chrono::milliseconds(30);
  server.serve("/p.pkg", package);
  // Standard output is a terminal here, which is what makes the progress line appear.
  const PublishRun run = runPublishOnTerminal({"verify", server.url("/n.html"), "--recorded", "4.1", "1"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  // The progress line starts with a carriage return, so each update overwrites the last one.
  EXPECT_NE(run.out.find("\rdownloading the package ["), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("would install 5 books"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tomeferry::testing
