// Times the actions of the main window answered from the catalogue's index, beside mdb-sql
// running the same statements in the same run, and prints medians, ratios, the load average
// and the peak memory.
//
//   bench_index [--runs N] [--no-mdb-sql] [CATALOGUE...]
//
// Without a catalogue, the bundled 100,000-book one is unpacked and used. A catalogue made by
// `make-catalogue large` (1,000,000 or 3,000,000 books) holds the marker books searched for
// here; another catalogue finds them missing, which times a search that finds nothing.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/statements.h"
#include "catalogue_bench_support.h"
#include "platform/text_encoding.h"

namespace {

using namespace tomeferry;

bool withMdbSql = true;  // --no-mdb-sql: this program's work alone, e.g. under a profiler

// Keeps what it is given as the window's lists do: an index's rows as row numbers.
class KeepingList : public catalogue::BookList {
 public:
  void removeAllRows() override {
    indexed = {};
    rows.clear();
  }
  void appendRows(std::vector<catalogue::BookRow> more) override { rows = std::move(more); }
  void appendIndexedRows(catalogue::BookRows more) override { indexed = std::move(more); }
  std::size_t size() const { return indexed.size() + rows.size(); }

  catalogue::BookRows indexed;
  std::vector<catalogue::BookRow> rows;
};

std::string gbk(const char* utf8) { return platform::utf8ToGbk(utf8); }

// As bench::printComparison, in microseconds' detail: an answer from the index takes a few.
void print(const std::string& label, std::size_t rows, const bench::Timing& ours,
           const std::optional<bench::ProcessRun>& mdbSql) {
  std::printf("%-42s %7zu rows: median %9.3f ms (cpu %9.3f)", label.c_str(), rows, ours.ms, ours.cpuMs);
  if (mdbSql)
    std::printf("; mdb-sql %8.1f ms (cpu %8.1f); ratio %.4f", mdbSql->ms, mdbSql->cpuMs, ours.ms / mdbSql->ms);
  std::printf("\n");
  std::fflush(stdout);
}

void printLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// A new modification time: the next action finds another file and reads it again.
void touch(const std::string& path) { utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

void benchOne(const std::string& path, int runs, int sqlRuns, bool markers) {
  struct stat info {};
  stat(path.c_str(), &info);
  std::printf("\n== %s (%.0f MB), %d runs each, mdb-sql %d runs each\n", path.c_str(), info.st_size / 1e6, runs,
              sqlRuns);
  printLoad("before");
  const std::string title = markers ? gbk("斗破苍穹") : gbk("剑雨");
  const std::string author = markers ? gbk("天蚕土豆") : gbk("胡民");
  const std::string prolific = markers ? gbk("爱潜水的乌贼") : gbk("孙李");
  KeepingList list;
  auto fantasy = catalogue::categoryStatement(gbk("玄幻"));
  auto mdbSqlMedian = [&](const catalogue::Statement& statement) {
    return withMdbSql ? bench::mdbSqlMedian(path, statement, sqlRuns) : std::nullopt;
  };

  // The first action reads the file: each run finds it changed and reads it again.
  bench::Timing first = bench::measure(runs, [&] {
    touch(path);
    catalogue::listBooks(path, fantasy, list);
  });
  const auto mdbSqlFantasy = mdbSqlMedian(fantasy);
  print("first action: listing 玄幻 (the one read)", list.size(), first, mdbSqlFantasy);

  // The maps from title and author are made at the first search after a read (in the program,
  // on the reading thread while the window is shown): one run, as it happens once.
  const bench::Timing firstSearch =
      bench::measure(1, [&] { catalogue::listBooks(path, catalogue::titleStatement(title), list); });
  print("first search after the read (makes the maps)", list.size(), firstSearch, std::nullopt);

  auto listing = [&](const char* label, const catalogue::Statement& statement) {
    bench::Timing ours = bench::measure(runs, [&] { catalogue::listBooks(path, statement, list); });
    print(label, list.size(), ours, mdbSqlMedian(statement));
  };
  listing("listing 玄幻 again", fantasy);
  listing("listing 武侠", catalogue::categoryStatement(gbk("武侠")));
  listing("listing 剧本", catalogue::categoryStatement(gbk("剧本")));
  listing("title search", catalogue::titleStatement(title));
  listing("author search", catalogue::authorStatement(prolific));
  std::string address;
  bench::Timing lookup = bench::measure(runs, [&] { address = catalogue::lookupDownloadAddress(path, title, author); });
  print("address lookup", address.empty() ? 0 : 1, lookup, mdbSqlMedian(catalogue::lookupStatement(title, author)));
  list.removeAllRows();
  std::printf("peak RSS so far: this process %ld KiB", bench::peakRssKb());
  if (mdbSqlFantasy) std::printf("; mdb-sql listing 玄幻 %ld KiB", mdbSqlFantasy->peakRssKb);
  std::printf("\n");
  printLoad("after");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::vector<std::string> catalogues;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-mdb-sql") == 0) {
      withMdbSql = false;
    } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      catalogues.emplace_back(argv[i]);
    }
  }
  if (catalogues.empty()) {
    bench::LargeCatalogue large;
    if (large.path().empty()) {
      std::fprintf(stderr, "could not unpack the large catalogue with xz\n");
      return 1;
    }
    benchOne(large.path(), runs, runs, false);
    return 0;
  }
  // mdb-sql takes seconds on a million books: fewer runs of it.
  for (const std::string& path : catalogues) benchOne(path, runs, std::min(runs, 3), true);
  return 0;
}
