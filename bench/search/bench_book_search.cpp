// The two searches as the window runs them (searchBooks), on a large catalogue: the exact
// search, partial searches with thousands of hits, pinyin searches; how long the first
// partial search takes (it makes the search keys), what the keys hold, and the peak memory.
//
//   bench_book_search CATALOGUE.mdb      (e.g. make-catalogue large cat-1m.mdb 1000000)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "catalogue/book_search.h"
#include "catalogue/catalogue_index.h"
#include "catalogue/search_keys_cache.h"
#include "catalogue_bench_support.h"
#include "platform/text_encoding.h"

namespace {

using namespace tomeferry;

// Each figure printed is the median of this many runs.
constexpr int kRuns = 9;

// Counts rows as the window's list takes them (an index's rows as they are).
struct Count : catalogue::BookList {
  // Reset by removeAllRows, so it holds what has been appended since the last reset.
  std::size_t rows = 0;
  void removeAllRows() override { rows = 0; }
  void appendRows(std::vector<catalogue::BookRow> more) override { rows += more.size(); }
  void appendIndexedRows(catalogue::BookRows more) override { rows += more.size(); }
};

// The machine is shared: the figures move with its load.
void printLoadAverage(const char* when) {
  // The first three fields are the 1-, 5- and 15-minute load averages; if the file cannot be read,
  // the zeros they start with are printed.
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  std::printf("load average %s: %.2f %.2f %.2f\n", when, one, five, fifteen);
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_book_search CATALOGUE.mdb\n");
    return 2;
  }
  const std::string path = argv[1];
  printLoadAverage("before");
  using catalogue::SearchColumn;
  auto start = std::chrono::steady_clock::now();
  const auto index = catalogue::currentIndex(path);
  std::printf("index of %zu books read in %.0f ms", index->rowCount(), msSince(start));
  start = std::chrono::steady_clock::now();
  // Timed apart from reading the index; the peak printed next covers both steps.
  index->prepareMaps();
  // peakRssKb divided by 1e3 gives decimal MB: 1,500,000 KB prints 1500 MB.
  std::printf(", maps in %.0f ms; peak memory %.0f MB\n", msSince(start), bench::peakRssKb() / 1e3);

  Count list;
  start = std::chrono::steady_clock::now();
  // Search texts are handed over in GB18030. This first partial title search also builds the title
  // keys, so its time covers that work; the timed runs below find the keys already made.
  catalogue::searchBooks(path, SearchColumn::Title, platform::utf8ToGb18030("重生"), list);
  std::printf("first partial title search (makes the title keys): %.0f ms\n", msSince(start));
  start = std::chrono::steady_clock::now();
  catalogue::searchBooks(path, SearchColumn::Author, platform::utf8ToGb18030("tctd"), list);
  std::printf("first partial author search (makes the author keys): %.0f ms\n", msSince(start));
  // Per-million figure: keyBytes / 1e6 * 1e6 / rows, so 60 MB of keys for 2,000,000 books prints
  // 30.0 MB.
  const std::size_t keyBytes = catalogue::searchKeysOf(index, SearchColumn::Title)->memoryBytes() +
                               catalogue::searchKeysOf(index, SearchColumn::Author)->memoryBytes();
  std::printf("search keys of titles and authors: %.1f MB, %.1f MB per million books\n", keyBytes / 1e6,
              keyBytes / 1e6 * 1e6 / static_cast<double>(index->rowCount()));

  // The list and outcome are overwritten by every run, so the row count and the exact/partial mark
  // printed come from the last run.
  const auto time = [&](const char* label, SearchColumn column, const char* typed) {
    const std::string gbk = platform::utf8ToGb18030(typed);
    catalogue::SearchOutcome outcome;
    const bench::Timing t = bench::measure(kRuns, [&] { outcome = catalogue::searchBooks(path, column, gbk, list); });
    std::printf("%-40s %8zu rows (%s)  median %6.1f ms (cpu %6.1f ms)\n", label, list.rows,
                outcome.exact ? "exact" : "partial", t.ms, t.cpuMs);
  };
  // The exact searches first, then partial Chinese searches, then pinyin initials and full pinyin;
  // a label's text is the text searched.
  time("exact title 斗破苍穹", SearchColumn::Title, "斗破苍穹");
  time("exact author 天蚕土豆", SearchColumn::Author, "天蚕土豆");
  time("title in part: 重生", SearchColumn::Title, "重生");
  time("title in part: 天 (one character)", SearchColumn::Title, "天");
  time("title in part: 藏支 (the most frequent pair)", SearchColumn::Title, "藏支");
  time("title in part: 鬥破 (traditional)", SearchColumn::Title, "鬥破");
  time("title pinyin initials dpcq", SearchColumn::Title, "dpcq");
  time("title pinyin initials cs", SearchColumn::Title, "cs");
  time("title full pinyin doupo", SearchColumn::Title, "doupo");
  time("title full pinyin doupocangqiongzhiwang", SearchColumn::Title, "doupocangqiongzhiwang");
  time("author pinyin initials tctd", SearchColumn::Author, "tctd");
  time("author in part: 土豆", SearchColumn::Author, "土豆");
  // The peak covers the index, its maps, both key sets and every search above.
  std::printf("peak memory %.0f MB\n", bench::peakRssKb() / 1e3);
  printLoadAverage("after");
  return 0;
}
