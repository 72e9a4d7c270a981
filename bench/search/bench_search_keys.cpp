// Folded texts and pinyin keys for a million books: how long making them takes, how much
// memory they hold, and how long a partial or pinyin search over them takes.
//
//   bench_search_keys [CATALOGUE.mdb]
//
// The books are those of CATALOGUE (every category), or of the bundled large catalogue,
// repeated up to 1,000,000 with 斗破苍穹 by 天蚕土豆 among them.
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/book_listing.h"
#include "catalogue/catalogue_names.h"
#include "catalogue_bench_support.h"
#include "platform/text_encoding.h"
#include "search/pinyin_keys.h"
#include "search/pinyin_query.h"
#include "search/text_fold.h"

namespace {

using namespace tomeferry;

// Every measurement covers this many books, the catalogue's rows repeated in turn to reach it.
constexpr std::size_t kBooks = 1'000'000;
constexpr int kRuns = 7;

// Its removeAllRows does nothing, so rows from every category's listing pile up in one vector.
struct Collect : catalogue::BookList {
  std::vector<catalogue::BookRow> rows;
  void removeAllRows() override {}
  void appendRows(std::vector<catalogue::BookRow> more) override {
    for (auto& r : more) rows.push_back(std::move(r));
  }
};

// Texts one after another in one buffer, as a catalogue index keeps them.
struct Arena {
  // ends[i] is the offset just past text i. Adding "ab" and then "c" gives bytes "abc" and ends
  // {2, 3}, so [1] is substr(2, 1), "c". Offsets are 32-bit.
  std::string bytes;
  std::vector<std::uint32_t> ends;
  void add(std::string_view text) {
    bytes += text;
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
  }
  std::string_view operator[](std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(begin, ends[i] - begin);
  }
  std::size_t size() const { return ends.size(); }
};

// Decimal megabytes, to match the MB printed elsewhere.
double mb(std::size_t bytes) { return bytes / 1e6; }

void timeSearch(const char* label, const std::function<std::size_t()>& search) {
  std::size_t hits = 0;
  bench::Timing t = bench::measure(kRuns, [&] { hits = search(); });
  std::printf("%-44s %8zu hits  median %7.1f ms (cpu %7.1f ms)\n", label, hits, t.ms, t.cpuMs);
}

}  // namespace

int main(int argc, char** argv) {
  // The first fold call builds the character tables, so it is timed alone and the build timed
  // below leaves that cost out.
  bench::Timing tables = bench::measure(1, [] { search::fold("x"); });
  std::printf("character tables made in %.1f ms\n", tables.ms);
  std::vector<catalogue::BookRow> books;
  {
    // The bundled catalogue is made only when no path is given, and it is destroyed at the end of
    // this block, once its rows have been moved out.
    std::optional<bench::LargeCatalogue> bundled;
    std::string path;
    if (argc > 1) {
      path = argv[1];
    } else {
      bundled.emplace();
      path = bundled->path();
    }
    Collect collect;
    for (const std::string& category : catalogue::names::categories())
      catalogue::listBooks(path, catalogue::categoryStatement(category), collect);
    books = std::move(collect.rows);
    std::printf("catalogue %s: %zu books\n", path.c_str(), books.size());
  }
  // Needed before the loop below, where i % books.size() would divide by zero on an empty list.
  if (books.empty()) {
    std::fprintf(stderr, "no books read\n");
    return 1;
  }
  // Appended so that the searches for 斗破苍穹 and 天蚕土豆 have at least one book to find.
  books.push_back({platform::utf8ToGb18030("斗破苍穹"), platform::utf8ToGb18030("天蚕土豆"), ""});

  std::size_t textBytes = 0;
  Arena titles, authors;
  for (std::size_t i = 0; i < kBooks; ++i) {
    // The rows repeat in turn: 100,001 rows give each row about ten copies among the million.
    const catalogue::BookRow& b = books[i % books.size()];
    titles.add(b.title);
    authors.add(b.author);
    textBytes += b.title.size() + b.author.size();
  }
  std::printf("%zu books, titles and authors %.1f MB\n", kBooks, mb(textBytes));

  // What the index would add: folded texts only where they differ, and the keys.
  Arena foldedTitles, foldedAuthors;
  std::size_t foldedDiffering = 0, foldedDifferingBytes = 0;
  search::PinyinKeyStore titleKeys, authorKeys;
  // A folded text is stored for every title and author, but only those that differ from the
  // original are counted, to show what the index itself would hold.
  bench::Timing build = bench::measure(1, [&] {
    for (Arena* a : {&titles, &authors}) {
      Arena& folded = a == &titles ? foldedTitles : foldedAuthors;
      search::PinyinKeyStore& keys = a == &titles ? titleKeys : authorKeys;
      for (std::size_t i = 0; i < a->size(); ++i) {
        std::string f = search::fold((*a)[i]);
        if (f != (*a)[i]) {
          ++foldedDiffering;
          foldedDifferingBytes += f.size();
        }
        folded.add(f);
        // The keys are made from the original text, not the folded one.
        keys.add((*a)[i]);
      }
      // Run before memoryBytes is read, so the figures leave out spare capacity.
      keys.shrinkToFit();
    }
  });
  std::printf("folding and keys of %zu titles and authors: %.0f ms (cpu %.0f ms)\n", 2 * kBooks, build.ms, build.cpuMs);
  std::printf("pinyin keys: titles %.1f MB, authors %.1f MB, together %.1f MB per million books\n",
              mb(titleKeys.memoryBytes()), mb(authorKeys.memoryBytes()),
              mb(titleKeys.memoryBytes() + authorKeys.memoryBytes()) * 1e6 / kBooks);
  // Adds 8 bytes for each differing text's position: 1,000 differing texts add 0.008 MB.
  std::printf("folded texts that differ from their own: %zu, %.1f MB (+ %.1f MB for a place each)\n", foldedDiffering,
              mb(foldedDifferingBytes), mb(foldedDiffering * 8));

  auto pinyin = [&](const char* typed, bool initials, search::PinyinAnchor anchor, const search::PinyinKeyStore& keys) {
    // The query is built inside the closure, so each timed run includes parsing the typed text.
    // keys is captured by reference and must outlive the closure.
    return [&keys, typed, initials, anchor] {
      search::PinyinQuery q(platform::utf8ToGb18030(typed));
      std::size_t hits = 0;
      for (std::size_t i = 0; i < keys.size(); ++i)
        hits += initials ? q.matchesInitials(keys[i], anchor) : q.matchesFullPinyin(keys[i], anchor);
      return hits;
    };
  };
  auto partial = [&](const char* typed, bool begins) {
    return [&, typed, begins] {
      // The needle is folded the same way as the stored titles and searched only among
      // foldedTitles.
      std::string needle = search::fold(platform::utf8ToGb18030(typed));
      std::size_t hits = 0;
      for (std::size_t i = 0; i < foldedTitles.size(); ++i)
        hits += begins ? search::beginsWithFolded(foldedTitles[i], needle)
                       : search::containsFolded(foldedTitles[i], needle);
      return hits;
    };
  };
  using search::PinyinAnchor;
  // Contains searches first, then a begins-with search, then pinyin searches anchored at the start
  // or anywhere.
  timeSearch("titles containing 重生", partial("重生", false));
  timeSearch("titles containing 都市", partial("都市", false));
  timeSearch("titles containing 天", partial("天", false));
  timeSearch("titles containing 鬥破 (traditional)", partial("鬥破", false));
  timeSearch("titles beginning with 斗破", partial("斗破", true));
  timeSearch("title initials dpcq", pinyin("dpcq", true, PinyinAnchor::Start, titleKeys));
  timeSearch("title initials cs", pinyin("cs", true, PinyinAnchor::Start, titleKeys));
  timeSearch("title initials dpcq anywhere", pinyin("dpcq", true, PinyinAnchor::Anywhere, titleKeys));
  timeSearch("title full pinyin doupo", pinyin("doupo", false, PinyinAnchor::Start, titleKeys));
  timeSearch("title full pinyin dou po cang qiong", pinyin("dou po cang qiong", false, PinyinAnchor::Start, titleKeys));
  timeSearch("title full pinyin doupo anywhere", pinyin("doupo", false, PinyinAnchor::Anywhere, titleKeys));
  timeSearch("author initials tctd", pinyin("tctd", true, PinyinAnchor::Start, authorKeys));
  std::printf("peak memory %.0f MB\n", bench::peakRssKb() / 1e3);
  return 0;
}
