#include "catalogue/catalogue_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>

#include "access/catalogue_driver.h"
#include "catalogue/catalogue_names.h"

namespace tomeferry::catalogue {
namespace {

constexpr int kChunkBits = 22;
constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
constexpr std::size_t kMaxChunks = std::size_t{1} << (32 - kChunkBits);
constexpr std::uint32_t kMaxPage = 0x00FFFFFF;  // a row pointer holds a page in three bytes
constexpr std::uint32_t kMaxSlot = 0xFF;        // and a slot in one
constexpr std::size_t kMaxText = 0xFFFF;

std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

std::shared_ptr<const CatalogueIndex> CatalogueIndex::read(const std::string& path) {
  auto index = std::make_shared<CatalogueIndex>();
  access::TextRows rows =
      access::scanTextRows(path, names::table(), {names::title(), names::author(), names::size(), names::category()});
  if (!rows.opened) return index;
  if (!rows.scan) return unanswering();
  // The stated count only sizes the arrays, and only as far as the file could hold rows; a
  // wrong one costs a regrowth.
  access::TextRowScan& scan = *rows.scan;
  // A row takes more than eight bytes of its page, offset included.
  std::error_code noSize;
  const std::uintmax_t fileSize = std::filesystem::file_size(path, noSize);
  const std::size_t expected =
      std::min<std::size_t>({scan.statedRowCount(), noSize ? 0 : static_cast<std::size_t>(fileSize / 8), 4u << 20});
  index->places_.reserve(expected);
  index->starts_.reserve(expected);
  index->lengths_.reserve(3 * expected);
  while (scan.next())
    if (!index->add(scan.text(0), scan.text(1), scan.text(2), scan.text(3), scan.place())) return unanswering();
  // A table not read whole: what each query passes over depends on what it reads, so only
  // queries answer for it.
  if (scan.damaged()) return unanswering();
  return index;
}

void CatalogueIndex::FreeBuckets::operator()(RowNumber* buckets) const { std::free(buckets); }

void CatalogueIndex::TextMap::assignBuckets(std::size_t count) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t bytes = count * sizeof(RowNumber);
  void* memory = nullptr;
  if (bytes >= kHugePage) {
    memory = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
    if (memory != nullptr) madvise(memory, bytes, MADV_HUGEPAGE);  // a hint; refused, it changes nothing
  } else {
    memory = std::malloc(bytes);
  }
  if (memory == nullptr) throw std::bad_alloc();
  heads.reset(static_cast<RowNumber*>(memory));
  bucketCount = count;
  std::fill_n(heads.get(), count, kNone);
}

std::shared_ptr<const CatalogueIndex> CatalogueIndex::unanswering() {
  auto index = std::make_shared<CatalogueIndex>();
  index->answers_ = false;
  return index;
}

bool CatalogueIndex::add(std::string_view title, std::string_view author, std::string_view size,
                         std::string_view category, access::RowPlace place) {
  if (places_.size() >= kNone - 1 || place.page > kMaxPage || place.slot > kMaxSlot || title.size() > kMaxText ||
      author.size() > kMaxText || size.size() > kMaxText)
    return false;
  const std::size_t length = title.size() + author.size() + size.size();
  if (chunks_.empty() || kChunkSize - chunkUsed_ < length) {
    if (chunks_.size() == kMaxChunks) return false;
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
    chunkUsed_ = 0;
  }
  char* at = chunks_.back().get() + chunkUsed_;
  starts_.push_back(static_cast<std::uint32_t>((chunks_.size() - 1) << kChunkBits | chunkUsed_));
  // An empty text may have no bytes behind it at all (a null pointer), which memcpy may not see.
  for (std::string_view text : {title, author, size}) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  chunkUsed_ += length;
  lengths_.push_back(static_cast<std::uint16_t>(title.size()));
  lengths_.push_back(static_cast<std::uint16_t>(author.size()));
  lengths_.push_back(static_cast<std::uint16_t>(size.size()));
  places_.push_back(place.page << 8 | place.slot);
  const auto row = static_cast<RowNumber>(places_.size() - 1);
  categories_[categoryId(category)].push_back(row);
  return true;
}

std::size_t CatalogueIndex::categoryId(std::string_view category) {
  ShortCategory* slot = nullptr;
  std::uint64_t bytes = 0;
  if (!category.empty() && category.size() <= sizeof bytes) {
    // Byte by byte: a copy of a length known only now stalls the load that follows it.
    for (std::size_t i = 0; i < category.size(); ++i)
      bytes |= static_cast<std::uint64_t>(static_cast<unsigned char>(category[i])) << (8 * i);
    slot = &shortCategories_[((bytes * 0x9E3779B97F4A7C15u) >> 58) ^ category.size()];
    if (slot->size == category.size() && slot->bytes == bytes) return slot->id;
  }
  auto known = categoryIds_.find(category);
  if (known == categoryIds_.end()) {
    known = categoryIds_.emplace(std::string(category), categories_.size()).first;
    categories_.emplace_back();
  }
  if (slot != nullptr) *slot = {bytes, category.size(), known->second};
  return known->second;
}

void CatalogueIndex::prepareMaps() const {
  std::call_once(mapsMade_, [this] {
    buildMap(titles_, 0);
    buildMap(authors_, 1);
  });
}

void CatalogueIndex::buildMap(TextMap& map, int which) const {
  const std::size_t rows = rowCount();
  // The hashes first, in row order (the arena is read front to back), then the buckets: each
  // row in front of the rows before it, its bucket fetched a stretch of rows ahead.
  std::vector<std::uint32_t> hashes(rows);
  for (std::size_t row = 0; row < rows; ++row)
    hashes[row] = static_cast<std::uint32_t>(hashOf(text(static_cast<RowNumber>(row), which)));
  map.assignBuckets(std::bit_ceil(std::max<std::size_t>(rows, 1024)));
  map.previous.resize(rows);
  constexpr std::size_t kAhead = 16;
  for (std::size_t row = 0; row < rows; ++row) {
    if (row + kAhead < rows) __builtin_prefetch(&map.bucket(hashes[row + kAhead]), 1);
    RowNumber& head = map.bucket(hashes[row]);
    map.previous[row] = head;
    head = static_cast<RowNumber>(row);
  }
}

std::string_view CatalogueIndex::text(RowNumber row, int which) const {
  const std::uint32_t start = starts_[row];
  const char* at = chunks_[start >> kChunkBits].get() + (start & (kChunkSize - 1));
  const std::uint16_t* lengths = &lengths_[3 * static_cast<std::size_t>(row)];
  for (int i = 0; i < which; ++i) at += lengths[i];
  return {at, lengths[which]};
}

template <typename Visit>
void CatalogueIndex::visitNewestFirst(const TextMap& map, int which, std::string_view key, Visit visit) const {
  prepareMaps();
  if (map.bucketCount == 0) return;
  for (RowNumber row = map.bucket(hashOf(key)); row != kNone; row = map.previous[row])
    if (text(row, which) == key) visit(row);
}

const RowNumbers* CatalogueIndex::categoryRows(std::string_view category) const {
  auto found = categoryIds_.find(category);
  return found == categoryIds_.end() ? nullptr : &categories_[found->second];
}

RowNumbers CatalogueIndex::titleRows(std::string_view title) const {
  RowNumbers rows;
  visitNewestFirst(titles_, 0, title, [&](RowNumber row) { rows.push_back(row); });
  std::reverse(rows.begin(), rows.end());
  return rows;
}

RowNumbers CatalogueIndex::authorRows(std::string_view author) const {
  RowNumbers rows;
  visitNewestFirst(authors_, 1, author, [&](RowNumber row) { rows.push_back(row); });
  std::reverse(rows.begin(), rows.end());
  return rows;
}

std::optional<RowNumber> CatalogueIndex::firstRow(std::string_view title, std::string_view author) const {
  std::optional<RowNumber> found;  // the last one met is the first in table order
  visitNewestFirst(titles_, 0, title, [&](RowNumber row) {
    if (this->author(row) == author) found = row;
  });
  return found;
}

namespace {

struct HeldIndex {
  std::mutex mutex;
  std::string path;
  std::optional<FileIdentity> identity;
  std::shared_ptr<const CatalogueIndex> index;
};

HeldIndex& held() {
  static HeldIndex* kept = new HeldIndex;  // lives as long as the program
  return *kept;
}

}  // namespace

std::shared_ptr<const CatalogueIndex> currentIndex(const std::string& path) {
  HeldIndex& kept = held();
  std::lock_guard lock(kept.mutex);
  std::optional<FileIdentity> now = identityOf(path);
  if (kept.index && kept.path == path && now && kept.identity == now) return kept.index;
  kept.index.reset();  // its memory is free before the next is read
  kept.identity.reset();
  if (!now) return std::make_shared<CatalogueIndex>();
  // A file that changes while it is read is read again; one that keeps changing is left to
  // the queries.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::shared_ptr<const CatalogueIndex> index = CatalogueIndex::read(path);
    std::optional<FileIdentity> after = identityOf(path);
    if (!after) return std::make_shared<CatalogueIndex>();
    if (after == now) {
      kept.path = path;
      kept.identity = now;
      kept.index = index;
      return index;
    }
    now = after;
  }
  return CatalogueIndex::unanswering();
}

bool isCurrent(const std::string& path, const CatalogueIndex& index) {
  HeldIndex& kept = held();
  std::lock_guard lock(kept.mutex);
  return kept.index.get() == &index && kept.path == path && kept.identity == identityOf(path);
}

}  // namespace tomeferry::catalogue
