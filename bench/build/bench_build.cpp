// tomeferry-publish build on generated book lists, run as the publisher runs it. Not a test: it
// prints what it measured: wall time and the program's peak resident memory for 100,000 and
// 1,000,000 books (the target: a million in at most 10 s, memory flat and at most 64 MB).
//   bench_build [BOOKS...]        lists of these sizes (default 100000 1000000)
//   bench_build --past-2gib       a list whose catalogue would pass 2 GiB: the time to refuse it
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kCategories[] = {"玄幻", "奇幻", "武侠", "仙侠", "都市", "言情", "历史", "军事",
                                   "游戏", "竞技", "科幻", "灵异", "女生", "剧本", "名著", "经典"};
const char* const kCharacters[] = {"斗", "破", "苍", "穹", "星", "辰", "变", "之", "主", "诡", "秘", "龙",
                                   "剑", "道", "天", "下", "神", "魔", "仙", "尊", "王", "记", "传", "歌"};

// Titles of 4 to 15 characters, authors of 2 to 4, sizes, categories and addresses as a real
// list has them; the same list for the same count.
void writeList(const std::string& path, std::uint64_t books) {
  std::ofstream out(path, std::ios::binary);
  out << "书名\t作者\t大小\t类型\t下载地址\n";
  std::uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(seed >> 33);
  };
  std::string line;
  for (std::uint64_t i = 0; i < books; ++i) {
    line.clear();
    for (unsigned k = 0, n = 4 + next() % 12; k < n; ++k) line += kCharacters[next() % 24];
    line += '\t';
    for (unsigned k = 0, n = 2 + next() % 3; k < n; ++k) line += kCharacters[next() % 24];
    line += '\t' + std::to_string(next() % 10) + "." + std::to_string(next() % 100) + "MB\t";
    const unsigned category = next() % 16;
    line += kCategories[category];
    line += "\thttp://dl.example.com/txt/" + std::to_string(category) + "/" + std::to_string(i) + "-" +
            std::to_string(next() % 100000) + ".zip\n";
    out << line;
  }
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system: the part the disk's speed has no say in
  long peakKiB = 0;
  int status = -1;
};

Run build(const std::string& list, const std::string& out) {
  // The list's own pages reach the disk first: the build's flush is not to pay for them.
  ::sync();
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execl(TOMEFERRY_PUBLISH, TOMEFERRY_PUBLISH, "build", list.c_str(), "-o", out.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tomeferry-bench-build-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::uint64_t> sizes;
  bool past2GiB = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--past-2gib")
      past2GiB = true;
    else
      sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  }
  if (sizes.empty() && !past2GiB) sizes = {100000, 1000000};
  std::printf("load average before: %s\n", loadAverage().c_str());
  for (std::uint64_t books : sizes) {
    const std::string list = (dir / "books.tsv").string(), out = (dir / "db1.mdb").string();
    writeList(list, books);
    const Run run = build(list, out);
    std::printf(
        "build of %llu books: %.2f s (cpu %.2f s), peak memory %.1f MB, list %.1f MB, catalogue %.1f MB, "
        "exit %d (load %s)\n",
        static_cast<unsigned long long>(books), run.seconds, run.cpuSeconds, run.peakKiB / 1024.0,
        std::filesystem::file_size(list) / 1e6,
        std::filesystem::exists(out) ? std::filesystem::file_size(out) / 1e6 : 0.0, run.status, loadAverage().c_str());
    std::filesystem::remove(out);
  }
  if (past2GiB) {
    // About 21 million books make 2 GiB of pages.
    const std::string list = (dir / "huge.tsv").string(), out = (dir / "huge.mdb").string();
    writeList(list, 22000000);
    const Run run = build(list, out);
    std::printf(
        "build of a list past 2 GiB (%.1f MB): refused in %.2f s with exit %d, peak memory %.1f MB, "
        "catalogue left: %s\n",
        std::filesystem::file_size(list) / 1e6, run.seconds, run.status, run.peakKiB / 1024.0,
        std::filesystem::exists(out) ? "yes" : "no");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
