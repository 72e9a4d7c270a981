// tomeferry-publish's two costs that grow with the publisher's files. Not a test: it prints
// what it measured.
//   check of the 100,000-book catalogue, as a ratio to one install check of the same file;
//   verify of a 200 MiB package from a loopback server: wall time and peak memory growth.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench_process.h"
#include "catalogue/catalogue_file.h"
#include "catalogue_bench_support.h"
#include "loopback_server.h"
#include "publish/catalogue_check.h"
#include "publish/commands.h"
#include "update/package_scanner.h"

namespace {

using namespace tomeferry;
using bench::resetPeak;
using bench::statusKiB;
using testing::Response;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kPackage = 200 * kMiB;
const std::string kSeparator(update::kPackageSeparator);

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkAgainstInstallCheck() {
  bench::LargeCatalogue large;
  if (large.path().empty()) {
    std::printf("the large catalogue could not be unpacked\n");
    return;
  }
  constexpr int kRuns = 15;
  const bench::Timing install = bench::measure(kRuns, [&] { catalogue::isCatalogueFile(large.path()); });
  std::size_t books = 0, warnings = 0;
  const bench::Timing check = bench::measure(kRuns, [&] {
    const publish::CatalogueCheck result = publish::checkCatalogue(large.path(), 5);
    books = result.rows;
    warnings = result.warnings.size();
  });
  std::printf("check of the large catalogue (%zu books, %zu kinds of warning), medians of %d runs\n", books, warnings,
              kRuns);
  std::printf("  install check alone  %.1f ms wall, %.1f ms processor\n", install.ms, install.cpuMs);
  std::printf("  tomeferry-publish check  %.1f ms wall, %.1f ms processor\n", check.ms, check.cpuMs);
  std::printf("  ratio                %.2f wall, %.2f processor (target: at most 2)\n\n", check.ms / install.ms,
              check.cpuMs / install.cpuMs);
}

// Piece 1 is the large catalogue followed by whole pages of padding up to 200 MiB ('p' cannot
// begin a separator), then the second separator: a package the refresh accepts.
void verifyLargePackage() {
  bench::LargeCatalogue large;
  const std::string head = "HEADER" + kSeparator + readWhole(large.path());
  const std::string block(kMiB, 'p');
  const std::uint64_t catalogueBytes = head.size() - 6 - kSeparator.size();
  const std::uint64_t padBytes = (kPackage - catalogueBytes) / 4096 * 4096;
  Response package;
  package.streamLength = head.size() + padBytes + kSeparator.size();
  package.stream = [&](const std::function<bool(std::string_view)>& send) {
    if (!send(head)) return;
    for (std::uint64_t left = padBytes; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      if (!send(std::string_view(block).substr(0, n))) return;
      left -= n;
    }
    send(kSeparator);
  };
  testing::LoopbackServer server;
  server.serve("/notice.html",
               Response::ok("qwer4.0qwer qwerhttp://e/qwer qwer2qwer qwer" + server.url("/cat.pkg") + "qwer"));
  server.serve("/cat.pkg", std::move(package));

  std::ostringstream out, err;
  resetPeak();
  const long before = statusKiB("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  const int code = publish::runCommandLine({"verify", server.url("/notice.html"), "--recorded", "4.0", "1"}, out, err);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = statusKiB("VmHWM");
  std::printf("verify of a %.1f MiB package from a loopback server (catalogue %.1f MiB + padding)\n",
              static_cast<double>(head.size() + padBytes + kSeparator.size()) / kMiB,
              static_cast<double>(catalogueBytes) / kMiB);
  std::printf("  exit code          %d\n", code);
  const std::string report = out.str();
  const std::size_t line = report.find("catalogue: ");
  std::printf("  says               %s\n", line == std::string::npos
                                               ? err.str().c_str()
                                               : report.substr(line, report.find('\n', line) - line).c_str());
  std::printf("  wall time          %.2f s\n", seconds);
  std::printf("  peak RSS growth    %.2f MiB (VmRSS before %ld KiB, VmHWM after %ld KiB; target: at most 32 MiB)\n",
              (peak - before) / 1024.0, before, peak);
}

}  // namespace

// Each case runs in a process of its own, so no case inherits another's memory peak.
int main(int argc, char** argv) {
  return bench::runEachInOwnProcess(argc, argv, 2, [](int which) {
    if (which == 0)
      checkAgainstInstallCheck();
    else
      verifyLargePackage();
  });
}
