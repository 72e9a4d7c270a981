// Refresh of a 200 MB catalogue package from a loopback server: wall time and growth of the
// peak resident memory. Not a test: it prints what it measured.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_process.h"
#include "catalogue/catalogue_file.h"
#include "loopback_server.h"
#include "package_split.h"
#include "platform/http_client.h"
#include "refresh_fixture.h"
#include "update/catalogue_refresh.h"
#include "update/package_scanner.h"
#include "update/version_file.h"

namespace {

using namespace tomeferry;
using bench::resetPeak;
using bench::statusKiB;
using testing::kSeparator;
using testing::Response;

// One mebibyte, 1,048,576 bytes; padding chunks and the MiB figures printed below are measured in
// it.
constexpr std::uint64_t kMiB = 1024 * 1024;
// 200 MiB, 209,715,200 bytes: the padding each refresh case streams and the filler each scanner
// case searches through.
constexpr std::uint64_t kLarge = 200 * kMiB;

// One block of padding, filled once before any measurement. 'p' cannot begin a separator.
const std::string& padding() {
  // Built on the first call only; runCase calls padding() before resetting the peak, so this 1 MiB
  // allocation never counts in a measured growth.
  static const std::string block(kMiB, 'p');
  return block;
}

// Sends `head`, then `padBytes` of padding, then `rest`.
Response streamed(std::string head, std::uint64_t padBytes, std::string rest,
                  std::shared_ptr<std::uint64_t> sentCounter) {
  Response r;
  // The full length is declared up front even though the body is produced piece by piece, so the
  // client sees the size of the whole package.
  r.streamLength = head.size() + padBytes + rest.size();
  r.stream = [head = std::move(head), rest = std::move(rest), padBytes,
              sentCounter](const std::function<bool(std::string_view)>& send) {
    *sentCounter = 0;
    if (!send(head)) return;
    *sentCounter += head.size();
    // Padding goes out in chunks of at most one block: 200 MiB is 200 sends of 1 MiB. A padBytes
    // of 1.5 MiB would give one 1 MiB send and then one 0.5 MiB send.
    for (std::uint64_t left = padBytes; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, padding().size()));
      // A false from send means the client has stopped, so nothing after that is sent or counted.
      if (!send(std::string_view(padding()).substr(0, n))) return;
      *sentCounter += n;
      left -= n;
    }
    // In case 0 rest is empty, so this sends an empty view and adds nothing.
    if (send(rest)) *sentCounter += rest.size();
  };
  return r;
}

void runCase(const char* name, const std::string& head, std::uint64_t padBytes, const std::string& rest) {
  testing::LoopbackServer server;
  testing::ProgramDir program;
  // Shared with the stream lambda, which outlives this call's use of it inside the server, so
  // runCase can read what was sent after the refresh ends.
  auto sent = std::make_shared<std::uint64_t>(0);
  // The notice page gives the package's URL, so refreshCatalogue starts at the notice and reaches
  // the package through it.
  server.serve("/notice.html", Response::ok(testing::noticePage("4.0", "http://e/", "15", server.url("/package.bin"))));
  server.serve("/package.bin", streamed(head, padBytes, rest, sent));
  auto http = platform::makeCurlHttpClient();
  padding();

  // After the reset, VmHWM starts from the current resident size, so VmHWM afterwards minus VmRSS
  // now is the refresh's own growth. For example, 20480 KiB before and 30720 KiB after prints
  // 10.00 MiB.
  resetPeak();
  const long rssBefore = statusKiB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const auto result = update::refreshCatalogue(*http, server.url("/notice.html"), program.str());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = statusKiB("VmHWM");

  const auto size = std::filesystem::file_size(program.catalogue());
  std::printf("%s\n", name);
  std::printf("  package            %.1f MiB (%llu bytes)\n",
              static_cast<double>(head.size() + padBytes + rest.size()) / kMiB,
              static_cast<unsigned long long>(head.size() + padBytes + rest.size()));
  std::printf("  result             %s; db1.mdb %llu bytes; 库版本 \"%s\"\n",
              result == update::RefreshResult::Installed ? "installed" : "failed",
              static_cast<unsigned long long>(size),
              update::readRecordedVersion(program.str(), update::kCatalogueVersionKey).c_str());
  // Counts only chunks that send accepted, so a client that gave up part way shows less than the
  // package size.
  std::printf("  server handed on   %.1f MiB to the socket before the client stopped or ended\n",
              static_cast<double>(*sent) / kMiB);
  std::printf("  wall time          %.3f s\n", seconds);
  std::printf("  peak RSS growth    %.2f MiB (VmRSS before %ld KiB, VmHWM after %ld KiB)\n",
              (peak - rssBefore) / 1024.0, rssBefore, peak);

  // How much of that peak the install check alone takes, on the catalogue now installed.
  resetPeak();
  const long checkBefore = statusKiB("VmRSS");
  const auto checkStart = std::chrono::steady_clock::now();
  const bool valid = catalogue::isCatalogueFile(program.catalogue().string());
  const double checkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count();
  std::printf("  install check alone on db1.mdb: %s, %.3f s, peak RSS growth %.2f MiB\n\n",
              valid ? "a catalogue" : "not a catalogue", checkSeconds, (statusKiB("VmHWM") - checkBefore) / 1024.0);
}

void scannerThroughput(const char* what, char fill) {
  // Laid out as head, separator, kLarge bytes of fill, separator, tail; a fill of 0 asks for
  // pseudo-random content instead.
  std::string package = "H" + kSeparator + std::string(kLarge, fill) + kSeparator + "T";
  if (fill == 0) {
    std::uint32_t x = 2463534242u;  // xorshift: bytes of every value, few runs of 'a'
    // Overwrites kLarge bytes starting at offset 10 with the low byte of each successive xorshift
    // state.
    for (std::size_t i = 10; i < 10 + kLarge; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      package[i] = static_cast<char>(x);
    }
  }
  std::uint64_t bytes = 0;
  // Both callbacks return true so the scan never stops early; the piece callback only adds up the
  // bytes it is handed.
  update::PackageScanner scanner(
      [&](std::size_t, std::string_view b) {
        bytes += b.size();
        return true;
      },
      [](std::size_t) { return true; });
  auto start = std::chrono::steady_clock::now();
  // Fed in 102,400-byte slices: the 200 MiB of fill alone fills 2,048 slices, and the head and
  // tail bytes make one more, shorter one, because substr clamps at the end.
  for (std::size_t at = 0; at < package.size(); at += 102400) {
    scanner.feed(std::string_view(package).substr(at, 102400));
  }
  // Called after the last feed, so the scanner can finish the last piece.
  scanner.finish();
  const double scan = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  // The same package split as one whole buffer, for comparison.
  const auto pieces = testing::splitPackage(package);
  const double split = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("separator search over 200 MiB of %s\n", what);
  // Both rates count only the 200 MiB of fill: 200 / 0.5 s prints 400 MiB/s.
  std::printf("  streaming scanner  %.3f s (%.0f MiB/s), %zu pieces\n", scan, kLarge / kMiB / scan, scanner.pieces());
  std::printf("  whole-buffer split %.3f s (%.0f MiB/s), %zu pieces\n\n", split, kLarge / kMiB / split, pieces.size());
}

void runCase(int which) {
  // The bytes used as piece 1 in cases 0 and 1.
  const std::string catalogue = testing::testData("catalogue-new.mdb");
  switch (which) {
    case 0:
      // The catalogue sits whole between the two separators and all the padding comes after the
      // second one.
      runCase("Large tail: piece 1 = catalogue (116 KiB), then 200 MiB after the second separator",
              "HEADER" + kSeparator + catalogue + kSeparator, kLarge, "");
      break;
    case 1:
      // The padding lies inside piece 1, after the catalogue and before the second separator.
      runCase("Large piece 1: catalogue followed by 200 MiB of padding, then the second separator",
              "HEADER" + kSeparator + catalogue, kLarge, kSeparator + "TAIL");
      break;
    case 2:
      // Piece 1 holds only padding, so the package carries no catalogue at all.
      runCase("Large invalid piece 1: 200 MiB of padding, no catalogue", "HEADER" + kSeparator, kLarge,
              kSeparator + "TAIL");
      break;
    case 3: scannerThroughput("'a' (worst case, every byte a candidate)", 'a'); break;
    // Reached for 4, the last case main runs.
    default: scannerThroughput("pseudo-random bytes", 0);
  }
}

}  // namespace

// Each case runs in a process of its own, so no case inherits another's memory peak.
int main(int argc, char** argv) {
  // Five cases, 0 to 4, matching the switch: 0 to 3 by their own branches, 4 by default.
  return bench::runEachInOwnProcess(argc, argv, 5, [](int which) { runCase(which); });
}
