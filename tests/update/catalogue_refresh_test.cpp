/*
 * Exercises the catalogue refresh against a loopback HTTP server and a temporary program folder. A
 * notice page gives the versions and a package address. The piece after the package's first
 * separator, ending at the second separator or at the end of the stream, becomes data/db1.mdb, and
 * the versions go into ini.ini. The RefreshTest fixture gives each test a fresh server, folder and
 * client; runWorker drives the background worker through a flag, while other tests call
 * refreshCatalogue directly with limits, progress or a cancel state. Failures of each kind, many
 * in a parameterised table, must leave the old catalogue, the old version file and no temporary
 * files. Forked children cover permission, file-size and kill cases, and the last tests pin down
 * the flag's transitions and cancelling.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "platform/http_client.h"
#include "refresh_fixture.h"
#include "update/catalogue_refresh.h"
#include "update/refresh_flag.h"
#include "update/version_file.h"

namespace tomeferry::update {
namespace {

namespace fs = std::filesystem;
using testing::kSeparator;
using testing::LoopbackServer;
using testing::noticePage;
using testing::ProgramDir;
using testing::readFile;
using testing::Response;
using testing::testData;
using testing::writeFile;

// Fresh for each test: a loopback server that serves only what a test sets, a program folder that
// starts with the old catalogue and kOldIni (as expectUntouched shows), and a client with a 2 s
// connect limit and a 1 s stall limit.
class RefreshTest : public ::testing::Test {
 protected:
  LoopbackServer server;
  ProgramDir program;
  // Not const: tests that need a floor rate replace it before any request.
  std::unique_ptr<platform::HttpClient> http = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 1});
  const std::string newCatalogue = testData("catalogue-new.mdb");
  const std::string oldCatalogue = testData("catalogue.mdb");

  // The page carries program version 4.0, a home address, the catalogue version and the package
  // address on this server; expectInstalled checks the first and third.
  void publish(const std::string& package, const std::string& version = "15") {
    server.serve("/notice.html",
                 Response::ok(noticePage("4.0", "http://example.org/", version, server.url("/package.bin"))));
    server.serve("/package.bin", Response::ok(package));
  }
  // Only the middle piece, the new catalogue, is meant to be installed; the header and tail are
  // filler.
  std::string standardPackage() const { return "HEADER" + kSeparator + newCatalogue + kSeparator + "TAIL"; }

  // Runs the real worker and waits for its flag.
  int runWorker() {
    // A flag local to this call, so the process-wide refreshDoneFlag stays untouched.
    std::atomic<int> flag{kRefreshRunning};
    startRefreshWorker(*http, server.url("/notice.html"), program.str(), flag);
    // Waits at most 3000 × 10 ms = 30 s. The flag is returned whatever it holds, so a worker that
    // never ends fails the caller's comparison with kRefreshRunning.
    for (int i = 0; i < 3000 && !refreshEnded(flag.load(std::memory_order_acquire)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return flag.load(std::memory_order_acquire);
  }

  void expectInstalled(const std::string& version = "15") {
    // EXPECT_TRUE keeps a mismatch from printing both whole catalogues, as EXPECT_EQ would.
    EXPECT_TRUE(readFile(program.catalogue()) == newCatalogue);
    EXPECT_EQ(readRecordedVersion(program.str(), kCatalogueVersionKey), version);
    EXPECT_EQ(readRecordedVersion(program.str(), kProgramVersionKey), "4.0");
    // strayFiles names leftover files in the data folder; an empty list means no temporary
    // catalogue remains.
    EXPECT_TRUE(program.strayFiles().empty());
  }
  void expectUntouched() {
    EXPECT_TRUE(readFile(program.catalogue()) == oldCatalogue);
    EXPECT_EQ(readFile(program.ini()), testing::kOldIni);
    EXPECT_EQ(program.strayFiles(), std::vector<std::string>{});
  }
};

TEST_F(RefreshTest, InstallsPieceOneAndRecordsTheVersion) {
  publish(standardPackage());
  EXPECT_EQ(runWorker(), kRefreshDone);
  expectInstalled();
}

TEST_F(RefreshTest, PackageVariantsThatInstall) {
  // Piece one ends at the second separator or, when there is none, at the end of the stream; the
  // header may be empty or hold anything.
  const std::vector<std::pair<const char*, std::string>> packages = {
      {"no tail", "HDR" + kSeparator + newCatalogue},
      {"separator at the end", "HDR" + kSeparator + newCatalogue + kSeparator},
      {"empty header", kSeparator + newCatalogue + kSeparator + "T"},
      {"header of 'a's", "aaaaaa" + kSeparator + newCatalogue + kSeparator + "T"},
  };
  for (const auto& [name, package] : packages) {
    SCOPED_TRACE(name);
    // Restored every round, since the round before installed the new files.
    writeFile(program.catalogue(), oldCatalogue);
    writeFile(program.ini(), testing::kOldIni);
    publish(package);
    // Called directly: it runs on this thread and returns a RefreshResult instead of setting a
    // flag.
    EXPECT_EQ(refreshCatalogue(*http, server.url("/notice.html"), program.str()), RefreshResult::Installed);
    expectInstalled();
  }
}

TEST_F(RefreshTest, ALongerOldFileIsReplacedNotOverwritten) {
  // The file is 100,000 zero bytes longer than the old catalogue. Writing the new bytes over it in
  // place would keep the old length, so a file of exactly the new size shows it was replaced.
  writeFile(program.catalogue(), oldCatalogue + std::string(100'000, '\0'));
  publish(standardPackage());
  EXPECT_EQ(runWorker(), kRefreshDone);
  EXPECT_EQ(fs::file_size(program.catalogue()), newCatalogue.size());
}

// A package sent in the given parts, with a pause after each so that they arrive as
// separate reads. `handedOn` counts the bytes given to the socket.
Response inParts(std::vector<std::string> parts, std::shared_ptr<std::size_t> handedOn, std::size_t tailBytes = 0) {
  Response r;
  // The announced length covers the parts and the tail together, so the client sees a body far
  // longer than the part it needs.
  for (const auto& part : parts) r.streamLength += part.size();
  r.streamLength += tailBytes;
  r.stream = [parts = std::move(parts), handedOn, tailBytes](const auto& send) {
    for (const auto& part : parts) {
      // send returns false once the peer has gone, which ends the body early.
      if (!send(part)) return;
      *handedOn += part.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string block(64 * 1024, 't');
    // The tail goes out in 64 KiB blocks until left reaches 0; 100,000,000 bytes make 1525 full
    // blocks and one block of 57,600.
    for (std::size_t left = tailBytes; left > 0; left -= std::min(left, block.size())) {
      if (!send(std::string_view(block).substr(0, std::min(left, block.size())))) return;
      *handedOn += std::min(left, block.size());
    }
  };
  return r;
}

TEST_F(RefreshTest, StopsReadingAtTheSecondSeparator) {
  const std::size_t tail = 100'000'000;
  auto handedOn = std::make_shared<std::size_t>(0);
  server.serve("/notice.html", Response::ok(noticePage("4.0", "http://e/", "15", server.url("/package.bin"))));
  server.serve("/package.bin", inParts({"HEADER" + kSeparator + newCatalogue + kSeparator}, handedOn, tail));
  EXPECT_EQ(runWorker(), kRefreshDone);
  expectInstalled();
  // Socket buffers absorb part of the tail, so the bound is half of it rather than zero. Staying
  // under it shows the client closed after the second separator instead of reading 100 MB.
  EXPECT_LT(*handedOn, tail / 2);
}

TEST_F(RefreshTest, SeparatorsSplitAcrossReads) {
  auto handedOn = std::make_shared<std::size_t>(0);
  server.serve("/notice.html", Response::ok(noticePage("4.0", "http://e/", "15", server.url("/package.bin"))));
  // The first separator is cut 4 + 1 + the rest, the second 8 + the rest, and the catalogue at
  // byte 5000, so a separator must be recognised across reads.
  server.serve("/package.bin",
               inParts({"HDRaa" + kSeparator.substr(0, 4), kSeparator.substr(4, 1),
                        kSeparator.substr(5) + newCatalogue.substr(0, 5000),
                        newCatalogue.substr(5000) + kSeparator.substr(0, 8), kSeparator.substr(8) + "TAIL"},
                       handedOn));
  EXPECT_EQ(runWorker(), kRefreshDone);
  expectInstalled();
}

// What the dialog's bar reads: the package's bytes as they arrive, against the length the
// server announced, when it announced one; through a redirect, the final response's length.
TEST_F(RefreshTest, ProgressCountsThePackageAgainstItsAnnouncedLength) {
  struct Case {
    const char* name;
    bool announced;
    bool redirected;
  };
  const Case cases[] = {
      {"announced", true, false}, {"not announced", false, false}, {"announced after a redirect", true, true}};
  const std::string package = standardPackage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDir target;
    Response response = Response::ok(package);
    // false leaves out the length header, so expected must come out as kUnknownSize.
    response.contentLength = c.announced;
    response.chunkSize = 8192;
    server.serve("/package.bin", response);
    // The redirect's own response is not the package; the expected length is the one sent with
    // /package.bin.
    server.serve("/moved", Response::redirect(server.url("/package.bin")));
    server.serve("/notice.html",
                 Response::ok(noticePage("4.0", "", "15", server.url(c.redirected ? "/moved" : "/package.bin"))));
    RefreshProgress progress;
    EXPECT_EQ(refreshCatalogue(*http, server.url("/notice.html"), target.str(), {}, &progress),
              RefreshResult::Installed);
    // The download stops at the second separator; the tail may or may not have come too.
    const std::uint64_t received = progress.received.load();
    // The body ends in the 4-byte "TAIL", so received lies between the full size less those 4
    // bytes and the full size.
    EXPECT_GE(received, package.size() - 4);
    EXPECT_LE(received, package.size());
    EXPECT_EQ(progress.expected.load(),
              c.announced ? static_cast<std::int64_t>(package.size()) : RefreshProgress::kUnknownSize);
  }
}

TEST_F(RefreshTest, CreatesAMissingDataFolder) {
  // The whole data folder goes, so the refresh must create it before writing the catalogue.
  fs::remove_all(program / "data");
  publish(standardPackage());
  EXPECT_EQ(runWorker(), kRefreshDone);
  expectInstalled();
}

TEST_F(RefreshTest, CreatesAMissingVersionFile) {
  // Only the catalogue version is checked, in a file built from nothing.
  fs::remove(program.ini());
  publish(standardPackage());
  EXPECT_EQ(runWorker(), kRefreshDone);
  EXPECT_EQ(readRecordedVersion(program.str(), kCatalogueVersionKey), "15");
}

TEST_F(RefreshTest, RemovesTemporaryFilesOfAKilledEarlierRun) {
  // Leftovers of the .tf-new- form for the catalogue and the version file are removed. One in data
  // with another base name does not belong to the refresh and stays.
  writeFile(program / "data/db1.mdb.tf-new-Q1w2E3", "half a catalogue");
  writeFile(program / "ini.ini.tf-new-Q1w2E3", "half a version file");
  writeFile(program / "data/notes.tf-new-Q1w2E3", "not ours");
  // A package with no separator fails, so the tidying happens on a failing run too.
  publish("no separator at all");
  EXPECT_EQ(runWorker(), kRefreshFailed);
  EXPECT_FALSE(fs::exists(program / "ini.ini.tf-new-Q1w2E3"));
  EXPECT_EQ(program.strayFiles(), std::vector<std::string>{"notes.tf-new-Q1w2E3"});
  // Removed here so that the empty strayFiles check in expectUntouched can pass.
  fs::remove(program / "data/notes.tf-new-Q1w2E3");
  expectUntouched();
}

TEST_F(RefreshTest, TheWorkerUsesItsOwnFetchOfThePage) {
  // The page changed since the start-up check read it: the worker's fields count.
  server.serveInTurn("/notice.html", {Response::ok(noticePage("4.0", "http://e/", "16", server.url("/package.bin")))});
  server.serve("/package.bin", Response::ok(standardPackage()));
  EXPECT_EQ(runWorker(), kRefreshDone);
  expectInstalled("16");
  EXPECT_EQ(server.requestCount("/notice.html"), 1u);
}

// name labels the case and arrange prepares the server and folder, given the new catalogue bytes;
// PrintTo lets gtest show the name for the parameter.
struct FailureCase {
  const char* name;
  std::function<void(LoopbackServer&, ProgramDir&, const std::string& catalogue)> arrange;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

std::string packageUrl(LoopbackServer& s) { return s.url("/package.bin"); }

void servePage(LoopbackServer& s, const std::string& page) { s.serve("/notice.html", Response::ok(page)); }

void servePackage(LoopbackServer& s, const std::string& package) {
  servePage(s, noticePage("4.0", "http://e/", "15", packageUrl(s)));
  s.serve("/package.bin", Response::ok(package));
}

// Built once. Each arrange gives the refresh a cause to fail, in the page, the package, the
// transfer or the folder layout.
const std::vector<FailureCase>& failureCases() {
  static const std::vector<FailureCase> cases = {
      {"PageUnreachable", [](auto&, auto&, auto&) {}},
      {"PageWithoutFields", [](auto& s, auto&, auto&) { servePage(s, "<html>maintenance</html>"); }},
      {"PageWithThreeFields", [](auto& s, auto&, auto&) { servePage(s, "qwer4.0qwer qwerhttp://e/qwer qwer15qwer"); }},
      {"PackageAddressEmpty", [](auto& s, auto&, auto&) { servePage(s, noticePage("4.0", "http://e/", "15", "")); }},
      {"PackageUnreachable",
       [](auto& s, auto&, auto&) {
         servePage(s, noticePage("4.0", "http://e/", "15",
                                 "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/p"));
       }},
      {"PackageIsALocalFile",
       [](auto& s, auto& p, auto& c) {
         writeFile(p / "local.pkg", "H" + kSeparator + c);
         servePage(s, noticePage("4.0", "http://e/", "15", "file://" + (p / "local.pkg").string()));
       }},
      {"PackageEmpty", [](auto& s, auto&, auto&) { servePackage(s, ""); }},
      {"PackageWithoutSeparator", [](auto& s, auto&, auto& c) { servePackage(s, c); }},
      {"PackageEndingInItsOnlySeparator", [](auto& s, auto&, auto& c) { servePackage(s, c + kSeparator); }},
      {"EmptyPieceOne", [](auto& s, auto&, auto& c) { servePackage(s, "H" + kSeparator + kSeparator + c); }},
      {"PieceOneNotAnAccessFile",
       [](auto& s, auto&, auto&) { servePackage(s, "H" + kSeparator + "<html>Not Found</html>"); }},
      {"PieceOneCutShort",
       [](auto& s, auto&, auto& c) { servePackage(s, "H" + kSeparator + c.substr(0, 4096) + kSeparator); }},
      {"ErrorPage",
       [](auto& s, auto&, auto&) {
         servePage(s, noticePage("4.0", "http://e/", "15", s.url("/gone.bin")));  // 404
       }},
      {"ResetMidPieceOne",
       [](auto& s, auto&, auto& c) {
         servePage(s, noticePage("4.0", "http://e/", "15", packageUrl(s)));
         Response r = Response::ok("H" + kSeparator + c + kSeparator);
         // The body goes out in 16 KiB chunks 2 ms apart, and the connection is reset after 70,000
         // bytes.
         r.chunkSize = 16 * 1024;
         r.pause = std::chrono::milliseconds(2);
         r.end = Response::End::Reset;
         r.cutAfter = 70'000;
         s.serve("/package.bin", r);
       }},
      {"ResetMidPieceOneWithoutLength",
       [](auto& s, auto&, auto& c) {
         servePage(s, noticePage("4.0", "http://e/", "15", packageUrl(s)));
         Response r = Response::ok("H" + kSeparator + c + kSeparator);
         // The same reset with no length announced, so only the reset tells the client that the
         // body is incomplete.
         r.contentLength = false;
         r.chunkSize = 16 * 1024;
         r.pause = std::chrono::milliseconds(2);
         r.end = Response::End::Reset;
         r.cutAfter = 70'000;
         s.serve("/package.bin", r);
       }},
      {"CutShortOfItsAnnouncedLength",
       [](auto& s, auto&, auto& c) {
         // Piece 1 may look whole, but the transfer did not end well: nothing is trusted.
         servePage(s, noticePage("4.0", "http://e/", "15", packageUrl(s)));
         Response r = Response::ok("H" + kSeparator + c + std::string(5000, 'z'));
         // Cut shortly after the catalogue bytes, before the announced length is reached.
         r.cutAfter = 10 + c.size() + 100;
         s.serve("/package.bin", r);
       }},
      {"StallMidPieceOne",
       [](auto& s, auto&, auto& c) {
         servePage(s, noticePage("4.0", "http://e/", "15", packageUrl(s)));
         Response r = Response::ok("H" + kSeparator + c + kSeparator);
         // Ends in Hang after 50,000 bytes, which leaves the end of the transfer to the client's
         // stall limit.
         r.end = Response::End::Hang;
         r.cutAfter = 50'000;
         s.serve("/package.bin", r);
       }},
      {"DataIsAFile",
       [](auto& s, auto& p, auto& c) {
         fs::remove_all(p / "data");
         // A plain file named data takes the place of the folder the catalogue goes in.
         writeFile(p / "data", "a file where the folder should be");
         servePackage(s, "H" + kSeparator + c);
       }},
      {"CatalogueIsAFolder",
       [](auto& s, auto& p, auto& c) {
         fs::remove(p.catalogue());
         // A folder with content at the catalogue's path cannot be replaced by a file.
         fs::create_directories(p.catalogue() / "keep");
         servePackage(s, "H" + kSeparator + c);
       }},
  };
  return cases;
}

class RefreshFailureTest : public RefreshTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RefreshFailureTest, KeepsTheOldCatalogueAndVersion) {
  // These two cases change the layout, so expectUntouched does not apply; each is checked on its
  // own terms.
  const bool dataIsFile = std::string(GetParam().name) == "DataIsAFile";
  const bool catalogueIsFolder = std::string(GetParam().name) == "CatalogueIsAFolder";
  const std::string dataBefore = dataIsFile ? "a file where the folder should be" : "";
  GetParam().arrange(server, program, newCatalogue);
  EXPECT_EQ(runWorker(), kRefreshFailed);
  EXPECT_EQ(readFile(program.ini()), testing::kOldIni);
  if (dataIsFile) {
    EXPECT_EQ(readFile(program / "data"), dataBefore);
  } else if (catalogueIsFolder) {
    EXPECT_TRUE(fs::is_directory(program.catalogue() / "keep"));
    EXPECT_TRUE(program.strayFiles().empty());
  } else {
    expectUntouched();
  }
}

// Each instance is named after its case, as in
// Faults/RefreshFailureTest.KeepsTheOldCatalogueAndVersion/PageUnreachable.
INSTANTIATE_TEST_SUITE_P(Faults, RefreshFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs refreshCatalogue in a child process prepared by `prepare`; true when it reported failure.
bool failsInChild(LoopbackServer& server, const ProgramDir& program, const std::function<void()>& prepare) {
  // Forked so that identity changes and resource limits stay in the child; _exit skips the
  // destructors and exit handlers of the copied test process.
  const pid_t child = ::fork();
  if (child == 0) {
    prepare();
    auto client = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 1});
    const auto result = refreshCatalogue(*client, server.url("/notice.html"), program.str());
    ::_exit(result == RefreshResult::Failed ? 0 : 1);
  }
  int status = 0;
  // True only for a normal exit with 0, which means a Failed result. Any other result, a crash, or
  // the prepare step's own exit counts as false.
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(RefreshTest, AReadOnlyDataFolderKeepsTheOldCatalogue) {
  publish(standardPackage());
  // program / "" is the folder itself. At 0755 an unprivileged user can enter it, while data at
  // 0555 can be read but not written.
  fs::permissions(program / "", fs::perms(0755));
  fs::permissions(program / "data", fs::perms(0555));
  // Root may write anywhere: the refresh runs as an ordinary user then.
  EXPECT_TRUE(failsInChild(server, program, [] {
    // The group is changed before the user, because once the user id is dropped the process may no
    // longer change its group. Exit 2 on a failed drop reads to the caller as not failing.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
  }));
  // Write permission comes back so that expectUntouched and the fixture's cleanup can work in
  // data.
  fs::permissions(program / "data", fs::perms(0755));
  expectUntouched();
}

TEST_F(RefreshTest, AFullDiskKeepsTheOldCatalogue) {
  publish(standardPackage());
  EXPECT_TRUE(failsInChild(server, program, [] {
    // The disk is full after 50,000 bytes of any file this process writes.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past this limit returns an error instead of killing the child,
    // so refreshCatalogue sees a failed write.
    const rlimit limit{50'000, 50'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }));
  expectUntouched();
}

TEST_F(RefreshTest, AKillMidDownloadKeepsTheOldCatalogueAndTheNextRunTidiesUp) {
  publish(standardPackage());
  Response slow = Response::ok(standardPackage());
  slow.chunkSize = 8 * 1024;
  // 8 KiB every 100 ms, with a 5 s stall limit in the child, keeps the download running long
  // enough to be caught half way.
  slow.pause = std::chrono::milliseconds(100);
  server.serve("/package.bin", slow);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto client = platform::makeCurlHttpClient({.connectSeconds = 2, .stallSeconds = 5});
    refreshCatalogue(*client, server.url("/notice.html"), program.str());
    ::_exit(0);
  }
  // Wait until part of the new catalogue is on disk, then kill the refresh.
  const auto partlyWritten = [&] {
    // A temporary file in data with any content means part of the catalogue has been written; the
    // wait lasts at most 10 s.
    for (const auto& name : program.strayFiles()) {
      if (fs::file_size(program / ("data/" + name)) > 0) return true;
    }
    return false;
  };
  for (int i = 0; i < 1000 && !partlyWritten(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(readFile(program.catalogue()) == oldCatalogue);
  EXPECT_EQ(readFile(program.ini()), testing::kOldIni);
  // The killed run leaves exactly its one temporary file.
  EXPECT_EQ(program.strayFiles().size(), 1u);

  // The next run fails on its package yet still removes the leftover, as expectUntouched checks.
  publish("no catalogue here");
  EXPECT_EQ(runWorker(), kRefreshFailed);
  expectUntouched();
}

// The package download must bring 1 KiB a second on average over each stretch of a second
// (the product asks this over 60 s): a trickle is given up and the old catalogue stays; a
// slow line well above the floor still installs.
TEST_F(RefreshTest, APackageBelowTheFloorRateIsGivenUpAndASlowOneAboveItInstalls) {
  struct Case {
    const char* name;
    std::size_t chunk;
    std::chrono::milliseconds pause;
    int flag;
  };
  // 8 bytes every 200 ms is 40 bytes a second, far under 1024; 4096 bytes every 100 ms is about 40
  // KiB a second.
  const std::vector<Case> cases = {
      {"trickle, 40 bytes a second", 8, std::chrono::milliseconds(200), kRefreshFailed},
      {"slow line, 40 KiB a second", 4096, std::chrono::milliseconds(100), kRefreshDone},
  };
  // floorSeconds 1 judges each one-second stretch against 1024 bytes; with stallSeconds 5, a 200
  // ms pause alone never ends the transfer.
  http = platform::makeCurlHttpClient(
      {.connectSeconds = 2, .stallSeconds = 5, .floorBytesPerSecond = 1024, .floorSeconds = 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(program.catalogue(), oldCatalogue);
    writeFile(program.ini(), testing::kOldIni);
    publish(standardPackage());
    Response r = Response::ok(standardPackage());
    r.chunkSize = c.chunk;
    r.pause = c.pause;
    server.serve("/package.bin", r);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runWorker(), c.flag);
    if (c.flag == kRefreshDone) {
      expectInstalled();
    } else {
      // Whole, the trickle would take most of an hour.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
      expectUntouched();
    }
  }
}

// A file system of `total` bytes with `freeBefore` free when the refresh begins; what the
// temporary catalogue holds so far is no longer free.
CatalogueLimits onDisk(const ProgramDir& program, std::uint64_t total, std::uint64_t freeBefore) {
  // diskSpace must be asked about the data folder. It reports freeBefore less the current size of
  // the temporary files, never below 0, with total fixed. The lambda holds program by reference,
  // so the ProgramDir must outlive the limits.
  CatalogueLimits limits;
  limits.diskSpace = [&program, total, freeBefore](const std::string& folder) {
    EXPECT_TRUE(fs::equivalent(folder, program / "data"));
    std::uint64_t written = 0;
    for (const auto& name : program.strayFiles()) written += fs::file_size(program / "data" / name);
    return std::optional<platform::DiskSpace>(
        platform::DiskSpace{freeBefore > written ? freeBefore - written : 0, total});
  };
  return limits;
}

TEST_F(RefreshTest, PieceOneStopsAtTheFormatsLimitAndBeforeTheDiskIsFull) {
  constexpr std::uint64_t MiB = 1 << 20, GiB = 1 << 30;
  const std::uint64_t size = newCatalogue.size();
  CatalogueLimits unknownDisk;
  unknownDisk.diskSpace = [](const std::string&) { return std::optional<platform::DiskSpace>(); };
  CatalogueLimits formatExactly = unknownDisk, formatPassed = unknownDisk;
  // A maxBytes equal to the catalogue's size installs; one byte less fails.
  formatExactly.maxBytes = size;
  formatPassed.maxBytes = size - 1;
  struct Case {
    const char* name;
    CatalogueLimits limits;
    RefreshResult result;
  };
  // Free space must cover the rest of the catalogue plus the larger of 64 MiB and 1 % of the disk.
  // On 1 GiB, 1 % is about 10 MiB, so 64 MiB applies; on 200 GiB, 1 % is 2 GiB.
  const std::vector<Case> cases = {
      {"the format's limit reached exactly", formatExactly, RefreshResult::Installed},
      {"the format's limit passed by a byte", formatPassed, RefreshResult::Failed},
      {"free space unknown", unknownDisk, RefreshResult::Installed},
      {"room for it and 64 MiB besides", onDisk(program, GiB, 64 * MiB + size), RefreshResult::Installed},
      {"a byte short of 64 MiB besides", onDisk(program, GiB, 64 * MiB + size - 1), RefreshResult::Failed},
      {"no room at all", onDisk(program, GiB, 0), RefreshResult::Failed},
      // On a large disk 1 % stays free.
      {"room for it and 1 %", onDisk(program, 200 * GiB, 2 * GiB + size), RefreshResult::Installed},
      {"a byte short of 1 %", onDisk(program, 200 * GiB, 2 * GiB + size - 1), RefreshResult::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(program.catalogue(), oldCatalogue);
    writeFile(program.ini(), testing::kOldIni);
    // Sent in parts, so the limits meet a file that is already partly written.
    Response r = Response::ok(standardPackage());
    r.chunkSize = 16 * 1024;
    r.pause = std::chrono::milliseconds(2);
    publish(standardPackage());
    // Served after publish, so this chunked response replaces the package publish has just set.
    server.serve("/package.bin", r);
    EXPECT_EQ(refreshCatalogue(*http, server.url("/notice.html"), program.str(), c.limits), c.result);
    if (c.result == RefreshResult::Installed) {
      expectInstalled();
    } else {
      expectUntouched();
    }
  }
}

// A refusal for room is the one a user cannot see otherwise: it is said on standard error, in
// one line that names the folder and the figures.
TEST_F(RefreshTest, ARefusalForRoomIsSaidWithItsFigures) {
  constexpr std::uint64_t MiB = 1 << 20, GiB = 1 << 30;
  publish(standardPackage());
  ::testing::internal::CaptureStderr();
  const auto result =
      refreshCatalogue(*http, server.url("/notice.html"), program.str(), onDisk(program, GiB, 64 * MiB + 1000));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, RefreshResult::Failed);
  expectUntouched();
  // Exactly one line, beginning with the "tomeferry: " prefix and naming the data folder.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("tomeferry: ", 0), 0u) << said;
  EXPECT_NE(said.find((program / "data").string()), std::string::npos) << said;
  // Free before: 64 MiB and 1000 bytes, less what was written; to stay free: 64 MiB (1 % of
  // 1 GiB is less); needed: that and the piece that did not fit.
  std::smatch figures;
  ASSERT_TRUE(
      std::regex_search(said, figures,
                        std::regex(R"( has (\d+) bytes free \(.*\) but needs (\d+) \(.*\): (\d+) to stay free )"
                                   R"(\(the larger of 64\.0 MiB and 1 % of 1024\.0 MiB\) and (\d+) more of the )"
                                   R"(catalogue, (\d+) written so far)")))
      << said;
  const auto figure = [&figures](int i) { return std::stoull(figures[i].str()); };
  // onDisk subtracts what was written, so free space now plus the bytes written so far gives back
  // the free space at the start.
  EXPECT_EQ(figure(1) + figure(5), 64 * MiB + 1000);
  EXPECT_EQ(figure(3), 64 * MiB);
  EXPECT_EQ(figure(2), figure(3) + figure(4));
  // Free space below what is needed is the reason for the refusal.
  EXPECT_LT(figure(1), figure(2));

  // Refusals for any other cause stay quiet.
  ::testing::internal::CaptureStderr();
  publish("no catalogue here");
  EXPECT_EQ(refreshCatalogue(*http, server.url("/notice.html"), program.str()), RefreshResult::Failed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(DiskSpace, OfARealFolderAndOfNone) {
  testing::TempDir dir;
  const auto space = platform::diskSpaceOf(dir.str());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(space->total, 0u);
  EXPECT_LE(space->available, space->total);
  // A path that does not exist yields no value rather than figures.
  EXPECT_FALSE(platform::diskSpaceOf((dir / "missing").string()).has_value());
}

// Write-protected as with the read-only attribute on Windows; root must respect it too.
TEST_F(RefreshTest, AWriteProtectedCatalogueIsKeptAndNoPackageDownloaded) {
  publish(standardPackage());
  // 0444 on the catalogue alone. The refresh must notice it before fetching the package, as the
  // request count shows.
  fs::permissions(program.catalogue(), fs::perms(0444));
  EXPECT_EQ(runWorker(), kRefreshFailed);
  expectUntouched();
  EXPECT_EQ(server.requestCount("/package.bin"), 0u);
}

// A catalogue whose version could not be recorded would be downloaded and installed again at
// every start: a version file that cannot be written keeps both files, and nothing is fetched.
TEST_F(RefreshTest, AVersionFileThatCannotBeWrittenKeepsBothAndNoPackageIsDownloaded) {
  struct Case {
    const char* name;
    std::function<void(ProgramDir&)> spoil;
  };
  const std::vector<Case> cases = {
      {"write-protected", [](ProgramDir& p) { fs::permissions(p.ini(), fs::perms(0444)); }},
      {"a link to a write-protected file",
       [](ProgramDir& p) {
         // The link's target is the relative name versions.ini, resolved in the program folder
         // itself.
         fs::rename(p.ini(), p / "versions.ini");
         fs::permissions(p / "versions.ini", fs::perms(0444));
         fs::create_symlink("versions.ini", p.ini());
       }},
      {"a folder in its place",
       [](ProgramDir& p) {
         fs::remove(p.ini());
         fs::create_directories(p.ini() / "keep");
       }},
  };
  publish(standardPackage());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDir fresh;
    c.spoil(fresh);
    const auto contents = [&fresh] {
      return fs::is_directory(fresh.ini()) ? std::string("(a folder)") : readFile(fresh.ini());
    };
    const auto before = contents();
    // The names at the top of the program folder before and after, sorted, must match, so no
    // temporary version file is left beside ini.ini.
    std::vector<std::string> namesBefore;
    for (const auto& e : fs::directory_iterator(fresh / "")) namesBefore.push_back(e.path().filename());
    EXPECT_EQ(refreshCatalogue(*http, server.url("/notice.html"), fresh.str()), RefreshResult::Failed);
    EXPECT_TRUE(readFile(fresh.catalogue()) == oldCatalogue);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(fresh.strayFiles(), std::vector<std::string>{});
    std::vector<std::string> namesAfter;
    for (const auto& e : fs::directory_iterator(fresh / "")) namesAfter.push_back(e.path().filename());
    std::sort(namesBefore.begin(), namesBefore.end());
    std::sort(namesAfter.begin(), namesAfter.end());
    EXPECT_EQ(namesAfter, namesBefore);
  }
  // Counted over all three cases: none got as far as the package.
  EXPECT_EQ(server.requestCount("/package.bin"), 0u);
}

TEST_F(RefreshTest, LinkedCatalogueAndVersionFileAreReplacedAtTheirTargets) {
  fs::create_directories(program / "elsewhere");
  fs::rename(program.catalogue(), program / "elsewhere/db1.mdb");
  fs::rename(program.ini(), program / "elsewhere/ini.ini");
  // One relative link and one absolute link; both must still be links afterwards, with the new
  // contents at their targets.
  fs::create_symlink("../elsewhere/db1.mdb", program.catalogue());
  fs::create_symlink(program / "elsewhere/ini.ini", program.ini());
  publish(standardPackage());
  EXPECT_EQ(runWorker(), kRefreshDone);
  EXPECT_TRUE(fs::is_symlink(program.catalogue()));
  EXPECT_TRUE(fs::is_symlink(program.ini()));
  EXPECT_TRUE(readFile(program / "elsewhere/db1.mdb") == newCatalogue);
  EXPECT_EQ(readRecordedVersion(program.str(), kCatalogueVersionKey), "15");
  EXPECT_EQ(readRecordedVersion(program.str(), kProgramVersionKey), "4.0");
  // Exactly two entries in elsewhere, so no temporary file was left beside the targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(program / "elsewhere"), {}), 2);
}

TEST(RefreshFlag, StartsRunningAndIsOneObject) {
  // Always the same object, holding kRefreshRunning while nothing has moved it.
  EXPECT_EQ(&refreshDoneFlag(), &refreshDoneFlag());
  EXPECT_EQ(refreshDoneFlag().load(), kRefreshRunning);
}

// Who may move the state from where: the reader's cancel and the worker's installing both start
// from running, so only one of them wins.
TEST(RefreshFlag, ACancelAndTheInstallingExcludeEachOther) {
  struct Case {
    int state;
    bool cancelAccepted;
    int afterCancel;
    bool installAllowed;  // asked of the state as it was
  };
  // A cancel is refused only while installing, and it changes only running into cancelled;
  // beginInstalling is allowed only from running.
  const std::vector<Case> cases = {
      {kRefreshRunning, true, kRefreshCancelled, true},    {kRefreshInstalling, false, kRefreshInstalling, false},
      {kRefreshDone, true, kRefreshDone, false},           {kRefreshFailed, true, kRefreshFailed, false},
      {kRefreshCancelled, true, kRefreshCancelled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    std::atomic<int> flag{c.state};
    EXPECT_EQ(cancelRefresh(flag), c.cancelAccepted);
    EXPECT_EQ(flag.load(), c.afterCancel);
    std::atomic<int> other{c.state};
    EXPECT_EQ(beginInstalling(other), c.installAllowed);
  }
  // endRefresh leaves a cancelled flag cancelled, and moves installing to the final state it is
  // given.
  std::atomic<int> cancelled{kRefreshCancelled};
  endRefresh(cancelled, kRefreshFailed);
  EXPECT_EQ(cancelled.load(), kRefreshCancelled);
  std::atomic<int> installing{kRefreshInstalling};
  endRefresh(installing, kRefreshDone);
  EXPECT_EQ(installing.load(), kRefreshDone);
}

// A package that comes 16 bytes every 5 ms (3 KiB/s, never silent): above the floor rate, so
// only the reader can end its wait. The cancel stops the transfer under way, so the main
// thread's next fetch on the same client is served; nothing of the new catalogue stays.
TEST_F(RefreshTest, ACancelStopsADownloadAboveTheFloorAndFreesTheClient) {
  // A floor of 1024 bytes over each 1 s stretch and a 5 s stall limit. At 16 bytes per 5 ms, about
  // 3200 bytes a second, neither ends the transfer.
  http = platform::makeCurlHttpClient(
      {.connectSeconds = 2, .stallSeconds = 5, .floorBytesPerSecond = 1024, .floorSeconds = 1});
  publish(standardPackage());
  Response dripping = Response::ok(standardPackage());
  dripping.chunkSize = 16;
  dripping.pause = std::chrono::milliseconds(5);
  server.serve("/package.bin", dripping);

  std::atomic<int> state{kRefreshRunning};
  RefreshProgress progress;
  RefreshResult result = RefreshResult::Installed;
  std::thread worker(
      [&] { result = refreshCatalogue(*http, server.url("/notice.html"), program.str(), {}, &progress, &state); });
  // More than a floor stretch's worth: the floor has looked at it and let it go on.
  for (int i = 0; i < 3000 && progress.received.load() < 4096; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // 4096 bytes at about 3200 bytes a second take over a second, so at least one floor stretch has
  // passed.
  EXPECT_GE(progress.received.load(), 4096u);
  EXPECT_FALSE(program.strayFiles().empty());  // the new catalogue is on its way
  EXPECT_TRUE(cancelRefresh(state));
  // Fetched on the same client while the worker is being cancelled; a non-empty page shows the
  // client was free to serve it.
  EXPECT_NE(http->fetch(server.url("/notice.html"), 1 << 20), "");
  worker.join();
  EXPECT_EQ(result, RefreshResult::Cancelled);
  EXPECT_EQ(state.load(), kRefreshCancelled);
  // Fewer bytes than the whole package: the transfer stopped instead of running to its end.
  EXPECT_LT(progress.received.load(), standardPackage().size());
  expectUntouched();
}

// A cancel at any moment of a refresh: either it comes first and nothing changes, or the
// installing has begun, the cancel is refused, and the new catalogue and version are both in.
TEST_F(RefreshTest, ACancelAtAnyMomentLeavesEitherTheOldFilesOrTheNewOnes) {
  publish(standardPackage());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(refreshCatalogue(*http, server.url("/notice.html"), program.str()), RefreshResult::Installed);
  // The length of one uncancelled refresh sets the spread of cancel times.
  const auto whole = std::chrono::steady_clock::now() - start;
  int installed = 0, cancelled = 0;
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    writeFile(program.catalogue(), oldCatalogue);
    writeFile(program.ini(), testing::kOldIni);
    std::atomic<int> state{kRefreshRunning};
    RefreshResult result = RefreshResult::Failed;
    std::thread worker([&] {
      result = refreshCatalogue(*http, server.url("/notice.html"), program.str(), {}, nullptr, &state);
      endRefresh(state, result == RefreshResult::Installed ? kRefreshDone : kRefreshFailed);
    });
    // Spread over the whole refresh and a little beyond.
    std::this_thread::sleep_for(whole * round / (kRounds - 8));
    // Round r waits whole × r / 32, so rounds 0 to 39 run from no wait to 39/32 of the measured
    // refresh; rounds from 32 on wait at least its whole length.
    const bool accepted = cancelRefresh(state);
    worker.join();
    // accepted is not checked here: a cancel that comes after the worker set done is accepted yet
    // leaves the flag at done, as the flag table shows.
    if (result == RefreshResult::Installed) {
      ++installed;
      EXPECT_EQ(state.load(), kRefreshDone);
      expectInstalled();
    } else {
      ++cancelled;
      EXPECT_EQ(result, RefreshResult::Cancelled);
      EXPECT_TRUE(accepted);
      EXPECT_EQ(state.load(), kRefreshCancelled);
      expectUntouched();
    }
  }
  // Both outcomes must occur at least once, so the cancel times really crossed the start of the
  // installing.
  EXPECT_GT(installed, 0);
  EXPECT_GT(cancelled, 0);
}

}  // namespace
}  // namespace tomeferry::update
