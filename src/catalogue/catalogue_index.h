#pragma once
// The catalogue's table read once, in table order, and kept in the form every listing,
// search and download lookup asks for: each row's title, author and size texts (one arena,
// no string per row), where the row stands, the rows of each category, and the rows of each
// title and each author, all in table order. Its answers are exactly those a query on the
// same file would give; the address is not kept, it is read from the row when asked for.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "access/catalogue_rows.h"
#include "catalogue/file_identity.h"

namespace tomeferry::catalogue {

using RowNumber = std::uint32_t;  // a row's position in table order, from 0
using RowNumbers = std::vector<RowNumber>;

class CatalogueIndex {
 public:
  // Reads the table of the file at `path` once. An index that does not answer is made when
  // only queries can answer for the file exactly: an Access 97 file, texts that are not plain
  // Text columns, or a table that cannot be read whole (damage). A file that cannot be opened
  // gives an index without rows, as every query finds none there.
  static std::shared_ptr<const CatalogueIndex> read(const std::string& path);
  // An index that does not answer.
  static std::shared_ptr<const CatalogueIndex> unanswering();

  // False: every action is to read the file afresh.
  bool answers() const { return answers_; }
  std::size_t rowCount() const { return places_.size(); }

  std::string_view title(RowNumber row) const { return text(row, 0); }
  std::string_view author(RowNumber row) const { return text(row, 1); }
  std::string_view size(RowNumber row) const { return text(row, 2); }
  access::RowPlace place(RowNumber row) const { return {places_[row] >> 8, places_[row] & 0xFF}; }

  // Makes the maps from title and author to rows, once; the searches and the lookup below do
  // it themselves when it is not done yet. Safe to call on any thread.
  void prepareMaps() const;

  // The rows whose 类型 is `category`; null when there are none.
  const RowNumbers* categoryRows(std::string_view category) const;
  RowNumbers titleRows(std::string_view title) const;
  RowNumbers authorRows(std::string_view author) const;
  // The first row whose title and author are these.
  std::optional<RowNumber> firstRow(std::string_view title, std::string_view author) const;

 private:
  struct FreeBuckets {
    void operator()(RowNumber* buckets) const;
  };
  // Rows by a text: a bucket per hash value, each row chained to the row of its bucket
  // before it (the newest first).
  struct TextMap {
    // Rows land in random buckets: the buckets lie in huge pages where the system has them, so
    // that finding one seldom waits for the page tables.
    std::unique_ptr<RowNumber[], FreeBuckets> heads;
    std::size_t bucketCount = 0;
    std::vector<RowNumber> previous;

    void assignBuckets(std::size_t count);
    RowNumber& bucket(std::size_t hash) const { return heads[hash & (bucketCount - 1)]; }
  };
  static constexpr RowNumber kNone = 0xFFFFFFFF;

  std::string_view text(RowNumber row, int which) const;
  bool add(std::string_view title, std::string_view author, std::string_view size, std::string_view category,
           access::RowPlace place);
  std::size_t categoryId(std::string_view category);
  void buildMap(TextMap& map, int which) const;
  // The rows whose text `which` is `key`, the last in table order first.
  template <typename Visit>
  void visitNewestFirst(const TextMap& map, int which, std::string_view key, Visit visit) const;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // A category of up to eight bytes, as a number: most rows find their category here.
  struct ShortCategory {
    std::uint64_t bytes = 0;
    std::size_t size = 0;  // 0: an empty slot
    std::size_t id = 0;
  };

  bool answers_ = true;
  std::vector<std::unique_ptr<char[]>> chunks_;  // the arena: each row's three texts one after another
  std::size_t chunkUsed_ = 0;
  std::vector<std::uint32_t> starts_;   // chunk << 22 | offset of each row's texts
  std::vector<std::uint16_t> lengths_;  // the three lengths of each row (a Text holds 255 characters)
  std::vector<std::uint32_t> places_;   // page << 8 | slot
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> categoryIds_;
  std::vector<ShortCategory> shortCategories_ = std::vector<ShortCategory>(64);
  std::vector<RowNumbers> categories_;
  // Made at the first search or lookup (prepareMaps), not while the start-up listing waits.
  mutable std::once_flag mapsMade_;
  mutable TextMap titles_;
  mutable TextMap authors_;
};

// The index of the catalogue at `path` as the file is now: the one kept when the file is
// still the one it was read from (identityOf), else read again. A missing file gives an
// index without rows. One file's index is kept at a time.
std::shared_ptr<const CatalogueIndex> currentIndex(const std::string& path);

// True when the file at `path` is still the one `index` was given for by currentIndex.
bool isCurrent(const std::string& path, const CatalogueIndex& index);

}  // namespace tomeferry::catalogue
