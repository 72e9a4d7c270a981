// Times the main window's handlers on the large catalogue (100,000 books, 29,635 of them
// 玄幻), or on the catalogue named as the argument: from the handler's start until the list's
// model holds the last row. The first listing reads the file; the runs timed come after it.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "catalogue/statements.h"
#include "catalogue_bench_support.h"
#include "platform/text_encoding.h"
#include "ui/main_window.h"
#include "ui/report_view.h"

using namespace tomeferry;

namespace {

// Its open does nothing, so nothing is opened while the benchmark runs.
class NoOpener final : public platform::Opener {
 public:
  void open(const std::string&) override {}
};

constexpr int kRuns = 9;

}  // namespace

int main(int argc, char* argv[]) {
  // Runs without a display unless the environment already picks a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // Unpacked even when a catalogue path is given, because its folder holds the program directory
  // set up below.
  bench::LargeCatalogue large;
  if (large.path().empty()) {
    std::fprintf(stderr, "could not unpack the large catalogue\n");
    return 1;
  }
  // Made absolute because a relative symlink target would resolve against the link's own
  // directory, not the current one.
  const std::string cataloguePath = argc > 1 ? std::filesystem::absolute(argv[1]).string() : large.path();
  // The window reads <program dir>/data/db1.mdb.
  const std::filesystem::path programDir = std::filesystem::path(large.folder()) / "program";
  std::filesystem::create_directories(programDir / "data");
  std::filesystem::create_symlink(cataloguePath, programDir / "data" / "db1.mdb");

  NoOpener opener;
  ui::MainWindow window({programDir.string(), opener, {}, {}});
  // The window is created, shown and its pending events handled before any timing, so the first
  // timed listing does not include start-up work.
  window.handleCreated();
  window.show();
  QApplication::processEvents();

  // Kept in GBK only for the comparison statement; the window lists whichever category row is
  // selected.
  const std::string category = platform::utf8ToGbk("玄幻");
  ui::ReportView& books = window.bookList();
  const bench::Timing listing = bench::measure(kRuns, [&] { window.listSelectedCategory(); });
  // Read after the last run, so it is the row count of one listing.
  const auto listed = static_cast<std::size_t>(books.reportModel()->rowCount());
  bench::printComparison("category listing 玄幻 into 超级列表框5", listed, listing,
                         bench::mdbSqlMedian(cataloguePath, catalogue::categoryStatement(category), kRuns));

  const std::string wuxia = platform::utf8ToGbk("武侠");
  // Selects another row so the same handler lists a second category.
  window.categoryList().selectRow(2);
  const bench::Timing click = bench::measure(kRuns, [&] { window.listSelectedCategory(); });
  bench::printComparison("category listing 武侠 into 超级列表框5",
                         static_cast<std::size_t>(books.reportModel()->rowCount()), click,
                         bench::mdbSqlMedian(cataloguePath, catalogue::categoryStatement(wuxia), 3));
  // Row 0 is selected again, so the listings below repeat the first category.
  window.categoryList().selectRow(0);

  const bench::Timing shown = bench::measure(kRuns, [&] {
    window.listSelectedCategory();
    window.repaint();  // the visible rows drawn as well
  });
  std::printf("category listing 玄幻 with the window repainted: median %.1f ms (processor %.1f ms)\n", shown.ms,
              shown.cpuMs);

  // Column 1 of the first listed row, in GBK: that form goes to the comparison statement, the
  // UTF-8 form into the search field.
  const std::string title = books.cellText(0, 1);
  window.searchText().setText(QString::fromStdString(platform::gbkToUtf8(title)));
  ui::ReportView& results = window.searchList();
  const bench::Timing search = bench::measure(kRuns, [&] { window.searchByTitle(); });
  bench::printComparison("title search \"" + platform::gbkToUtf8(title) + "\" into 超级列表框6",
                         static_cast<std::size_t>(results.reportModel()->rowCount()), search,
                         bench::mdbSqlMedian(cataloguePath, catalogue::titleStatement(title), kRuns));

  // Searches in part: the first makes the titles' search keys, the author search the authors'.
  for (const auto& [label, typed, byTitle] : {std::tuple{"title search in part 重生", "重生", true},
                                              std::tuple{"title search by pinyin initials cs", "cs", true},
                                              std::tuple{"author search by pinyin initials tctd", "tctd", false}}) {
    // The labels and typed texts are UTF-8 literals, so they are read with fromUtf8.
    window.searchText().setText(QString::fromUtf8(typed));
    const auto started = std::chrono::steady_clock::now();
    // Timed on its own because the first partial search of a column also makes that column's
    // search keys; the median that follows finds them made.
    byTitle ? window.searchByTitle() : window.searchByAuthor();
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const bench::Timing partial =
        bench::measure(kRuns, [&] { byTitle ? window.searchByTitle() : window.searchByAuthor(); });
    std::printf("%s into 超级列表框6 (%d rows): first %.1f ms, then median %.1f ms (processor %.1f ms)\n", label,
                results.reportModel()->rowCount(), firstMs, partial.ms, partial.cpuMs);
  }

  // The first page is shown and repainted, and pending events are handled, so the peak taken next
  // includes drawing the listed rows.
  window.pages().setCurrentIndex(0);
  window.listSelectedCategory();
  window.repaint();
  QApplication::processEvents();
  std::printf("peak resident memory with %d rows shown: %ld KiB\n", books.reportModel()->rowCount(),
              bench::peakRssKb());
  return 0;
}
