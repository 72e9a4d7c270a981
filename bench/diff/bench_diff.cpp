// tomeferry-publish diff on large catalogues. Not a test: it prints what it measured.
//   the program itself, run as a publisher runs it (its output thrown away): median wall time,
//   processor time and peak memory over a few runs;
//   in this process, the two steps: reading both catalogues side by side, and comparing them.
// Without arguments, the 100,000-book catalogue against itself; give pairs of larger ones made
// by the catalogue maker (see the README) for the figures that matter.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "access/catalogue_driver.h"
#include "catalogue_bench_support.h"
#include "publish/catalogue_books.h"
#include "publish/catalogue_diff.h"

extern char** environ;

namespace {

using namespace tomeferry;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One run of `tomeferry-publish diff OLD NEW --json` into /dev/null.
bench::ProcessRun runDiff(const std::string& before, const std::string& after) {
  std::vector<std::string> argv{TOMEFERRY_PUBLISH, "diff", before, after, "--json"};
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  bench::ProcessRun run;
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.ms = msSince(start);
  run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  run.peakRssKb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("  (a run ended with status %d)\n", status);
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void benchPair(const std::string& before, const std::string& after) {
  std::printf("%s -> %s\n", before.c_str(), after.c_str());

  // The steps, once, in this process.
  auto start = Clock::now();
  std::vector<publish::CatalogueBooks::Reading> readings = publish::readCatalogueBooks({before, after}, false);
  const double readMs = msSince(start);
  if (!readings[0].books || !readings[1].books) {
    std::printf("  cannot be read: %s %s\n\n", readings[0].problem.c_str(), readings[1].problem.c_str());
    return;
  }
  start = Clock::now();
  const publish::CatalogueDiff diff = publish::compareCatalogues(*readings[0].books, *readings[1].books, 5);
  const double compareMs = msSince(start);
  std::printf(
      "  %zu -> %zu books: %zu added, %zu removed, %zu changed, %zu the same, %zu pairs on another number of rows\n",
      readings[0].books->rowCount(), readings[1].books->rowCount(), diff.added, diff.removed, diff.changed,
      diff.unchanged, diff.rowsChanged);
  std::printf("  in this process: reading both side by side %.0f ms, comparing %.0f ms\n", readMs, compareMs);
  readings.clear();

  // The program, as a publisher runs it.
  std::vector<double> wall, cpu, peak;
  for (int i = 0; i < kRuns; ++i) {
    const bench::ProcessRun run = runDiff(before, after);
    wall.push_back(run.ms);
    cpu.push_back(run.cpuMs);
    peak.push_back(static_cast<double>(run.peakRssKb));
  }
  std::printf(
      "  tomeferry-publish diff, medians of %d runs: %.0f ms wall (target: at most 5,000 ms), %.0f ms processor, "
      "peak memory %.0f MB\n\n",
      kRuns, median(wall), median(cpu), median(peak) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  access::prepareCatalogueReading();
  std::ifstream load("/proc/loadavg");
  std::string loadAverage;
  std::getline(load, loadAverage);
  std::printf("load average at start: %s (the machine may be shared)\n\n", loadAverage.c_str());
  if (argc > 1 && argc % 2 == 0) {
    std::printf("usage: %s [OLD.mdb NEW.mdb ...]\n", argv[0]);
    return 2;
  }
  if (argc == 1) {
    bench::LargeCatalogue large;
    if (large.path().empty()) {
      std::printf("the large catalogue could not be unpacked\n");
      return 1;
    }
    benchPair(large.path(), large.path());
    return 0;
  }
  for (int i = 1; i + 1 < argc; i += 2) benchPair(argv[i], argv[i + 1]);
  return 0;
}
