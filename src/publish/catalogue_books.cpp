/*
 * Loads a catalogue's book table into memory for comparison. Each row's five texts are copied
 * together into large arena chunks, and each row is counted by category and folded into a running
 * fingerprint. Rows are then grouped by title and author in an open-addressing table that keeps
 * each pair's first row and its row count. read takes the library's direct scan when it offers one
 * and falls back to a query otherwise, returning a problem as text rather than throwing.
 * readCatalogueBooks runs one read per path on its own thread and polls their atomic counters to
 * draw one shared progress line.
 */
#include "publish/catalogue_books.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>

#include "access/catalogue_driver.h"
#include "access/catalogue_rows.h"
#include "catalogue/catalogue_names.h"
#include "platform/text_encoding.h"
#include "publish/catalogue_check.h"
#include "publish/progress_line.h"
#include "publish/quiet_library_messages.h"
#include "publish/row_values.h"

namespace tomeferry::publish {
namespace {

namespace names = catalogue::names;

// Arena chunks of 4 MiB. Texts are never moved once copied, so the pointers in RowTexts stay valid
// for the object's life.
constexpr std::size_t kChunkSize = std::size_t{4} << 20;
// The smallest table. Sizes stay powers of two so that `hash & mask` picks a slot.
constexpr std::size_t kFirstSlots = 1024;

// Folds the high bits into the low ones, because slots are chosen from the low bits of the
// truncated hash.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  return h;
}

std::uint64_t textHash(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

std::uint32_t CatalogueBooks::pairHash(Row row) const {
  // Title and author lie one after the other: one hash of both, with the title's length so that
  // a character moved from one to the other makes another key.
  const RowTexts& r = rows_[row];
  const std::size_t titleSize = r.lengths[kTitle];
  // For example, "ab"/"c" and "a"/"bc" hash the same bytes "abc", but 2 and 1 are added before
  // mixing. The result is cut to 32 bits.
  return static_cast<std::uint32_t>(mix(textHash({r.start, titleSize + r.lengths[kAuthor]}) + titleSize));
}

char* CatalogueBooks::room(std::size_t bytes) {
  // When the current chunk cannot hold the row, a new one is started and the rest of the old one
  // stays unused.
  if (chunks_.empty() || chunkSize_ - chunkUsed_ < bytes) {
    // A memo longer than a chunk gets a chunk of its own.
    chunkSize_ = std::max(bytes, kChunkSize);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize_));
    chunkUsed_ = 0;
  }
  char* at = chunks_.back().get() + chunkUsed_;
  chunkUsed_ += bytes;
  return at;
}

// Keeps the table at most half full for `rows` pairs. For example, 3000 rows give bit_ceil(6000) =
// 8192 slots.
void CatalogueBooks::reserve(std::size_t rows) {
  rows_.reserve(rows);
  if (rows * 2 > slots_.size()) grow(std::bit_ceil(rows * 2));
}

// Reinserts each occupied slot by linear probing into at least kFirstSlots slots. The stored hash
// is reused, so no text is hashed again. `size` must be a power of two for the mask.
void CatalogueBooks::grow(std::size_t size) {
  std::vector<Slot> slots(std::max(size, kFirstSlots));
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.book == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots[at].book != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

void CatalogueBooks::add(const std::string_view (&values)[kBookColumns]) {
  std::size_t bytes = 0;
  // All five values go into one contiguous block; `text` finds each one by adding up the lengths
  // before it.
  for (const std::string_view& value : values) bytes += value.size();
  char* at = room(bytes);
  RowTexts texts{at, {}};
  std::uint64_t lengths = 0;
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    std::memcpy(at, values[c].data(), values[c].size());
    at += values[c].size();
    texts.lengths[c] = static_cast<std::uint32_t>(values[c].size());
    // Folds the five lengths in order, so the same bytes split differently give another
    // fingerprint.
    lengths = lengths * 0x9E3779B97F4A7C15u + values[c].size();
  }
  const auto row = static_cast<Row>(rows_.size());
  rows_.push_back(texts);
  // The five texts lie one after another: one hash of them all, and their lengths to tell
  // where each ends.
  fingerprint_ = fingerprint_ * 0x100000001B3u + mix(textHash({texts.start, bytes}) + lengths);

  // Every row is counted, repeats included, so category counts add up to rowCount().
  if (const int category = GbkValue(values[kCategory]).category(); category >= 0)
    ++categoryRows_[static_cast<std::size_t>(category)];
  else
    ++uncategorised_;

  // Grows before inserting, so the table stays at most half full. On the first call 0 slots give
  // (0 + 1) * 2 > 0, and grow(0) makes kFirstSlots.
  if ((firstRows_.size() + 1) * 2 > slots_.size()) grow(slots_.size() * 2);
  const std::uint32_t hash = pairHash(row);
  if (const std::optional<Book> book = find(*this, row, hash)) {
    // A known pair only gains a row; repeatedBooks_ counts it once, when its second row arrives.
    if (++copies_[*book] == 2) ++repeatedBooks_;
    return;
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].book != 0) i = (i + 1) & mask;
  // book + 1 is stored so that 0 can mark an empty slot.
  slots_[i] = {hash, static_cast<std::uint32_t>(firstRows_.size() + 1)};
  firstRows_.push_back(row);
  copies_.push_back(1);
  hashes_.push_back(hash);
}

// Probes from the hash's slot up to the first empty one. It returns the first slot whose hash
// matches and whose first row has the same title and author as `other`'s row. `other` may be this
// object, as add passes it. Because the table is never full, the loop ends.
std::optional<CatalogueBooks::Book> CatalogueBooks::find(const CatalogueBooks& other, Row row,
                                                         std::uint32_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const std::string_view title = other.text(row, kTitle), author = other.text(row, kAuthor);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.book == 0) return std::nullopt;
    if (slot.hash != hash) continue;
    const Row first = firstRows_[slot.book - 1];
    if (text(first, kTitle) == title && text(first, kAuthor) == author) return slot.book - 1;
  }
}

// Every failure is returned as `problem`, not thrown; `books` is set only when the table was read
// whole.
CatalogueBooks::Reading CatalogueBooks::read(const std::string& path, Progress* progress) {
  Reading reading;
  if (std::string reason = unreadableFileReason(path); !reason.empty()) {
    reading.problem = reason;
    return reading;
  }
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path, access::PageReads::FromDisk);
  if (!connection) {
    reading.problem = "is not an Access (.mdb) file, or one too damaged to open";
    return reading;
  }
  if (!connection->hasTable(names::table())) {
    reading.problem = "has no table " + platform::gbkToUtf8(names::table());
    return reading;
  }
  const std::string damaged =
      "cannot be read whole (a damaged or cut-off file), so a reader's refresh would refuse it; "
      "tomeferry-publish check says more";
  auto books = std::make_shared<CatalogueBooks>();
  books->categoryRows_.assign(names::categories().size(), 0);
  const std::vector<std::string> columns = bookColumnNames();
  const auto step = [&] {
    // Publishes the row count when it has none of kRowsPerProgress's bits set, so the atomic store
    // is not made on every row.
    if (progress && (books->rows_.size() & kRowsPerProgress) == 0) progress->rows = books->rows_.size();
  };

  // The index's own one pass where the file allows it (plain Text columns of an Access 2000 or
  // later file); any other file is read as the reader's queries read it.
  access::TextRows rows = access::scanTextRows(path, names::table(), columns);
  if (rows.scan) {
    access::TextRowScan& scan = *rows.scan;
    const std::size_t stated = scan.statedRowCount();
    if (progress) progress->statedRows = stated;
    // The stated count only sizes the arrays, and only as far as the file could hold rows (a
    // row takes more than eight bytes of its page): a wrong one costs a regrowth.
    std::error_code noSize;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, noSize);
    // For example, a stated 10,000,000 rows in a 40 MB file give min(10,000,000, 5,000,000,
    // 4,194,304) = 4,194,304 rows reserved.
    books->reserve(std::min<std::size_t>({stated, noSize ? 0 : static_cast<std::size_t>(fileSize / 8), 4u << 20}));
    while (scan.next()) {
      step();
      const std::string_view values[kBookColumns] = {scan.text(0), scan.text(1), scan.text(2), scan.text(3),
                                                     scan.text(4)};
      books->add(values);
    }
    // Tested after the loop: rows a damaged scan already gave are dropped along with `books`.
    if (scan.damaged()) {
      reading.problem = damaged;
      return reading;
    }
  } else {
    // The query path checks the table can be read whole before any row is read.
    if (!connection->tableIsComplete(names::table(), columns)) {
      reading.problem = damaged;
      return reading;
    }
    for (auto cursor = connection->run({names::table(), columns, {}}); !cursor->atEnd(); cursor->next()) {
      step();
      const std::string_view values[kBookColumns] = {cursor->text(0), cursor->text(1), cursor->text(2), cursor->text(3),
                                                     cursor->text(4)};
      books->add(values);
    }
  }
  // The final count, since `step` publishes only at some counts.
  if (progress) progress->rows = books->rows_.size();
  reading.books = std::move(books);
  return reading;
}

std::vector<CatalogueBooks::Reading> readCatalogueBooks(const std::vector<std::string>& paths, bool showProgress) {
  ProgressLine line(showProgress, paths.size() == 1 ? "reading the catalogue" : "reading the catalogues",
                    ProgressLine::Unit::Books);
  return readCatalogueBooks(paths, line);
}

std::vector<CatalogueBooks::Reading> readCatalogueBooks(const std::vector<std::string>& paths, ProgressLine& line) {
  // Library messages stay quiet until every read below has finished, because `quiet` outlives the
  // waits.
  const QuietLibraryMessages quiet;
  // mdbtools settles its options before any of the threads below opens a file.
  access::prepareCatalogueReading();
  std::vector<CatalogueBooks::Progress> progress(paths.size());
  std::vector<std::future<CatalogueBooks::Reading>> reads;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The lambda holds references to `paths` and `progress`; both outlive every future, because
    // each one is waited on before return.
    const auto read = [&paths, &progress, i] { return CatalogueBooks::read(paths[i], &progress[i]); };
    try {
      reads.push_back(std::async(std::launch::async, read));
    } catch (const std::system_error&) {
      // When no thread can be started, the read is deferred. wait_for on it then returns deferred
      // rather than timeout, so get() runs it on this thread with no progress redrawn meanwhile.
      reads.push_back(std::async(std::launch::deferred, read));
    }
  }
  line.reach(0);
  std::vector<CatalogueBooks::Reading> readings;
  // Futures are waited on in order. While one is still running, the totals of all reads are summed
  // and redrawn every 100 ms.
  for (std::future<CatalogueBooks::Reading>& read : reads) {
    while (read.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
      std::size_t rows = 0, stated = 0;
      for (const CatalogueBooks::Progress& p : progress) {
        rows += p.rows;
        stated += p.statedRows;
      }
      // Stated counts are 0 until known, so the total rises as each read learns its own.
      line.setTotal(static_cast<std::int64_t>(stated));
      line.reach(rows);
    }
    readings.push_back(read.get());
  }
  line.finish();
  return readings;
}

}  // namespace tomeferry::publish
