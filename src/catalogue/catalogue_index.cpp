#include "catalogue/catalogue_index.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>

#include "catalogue/catalogue_names.h"

namespace tomeferry::catalogue {
namespace {

constexpr std::size_t kChunkSize = std::size_t{4} << 20;
constexpr std::uint32_t kMaxPage = 0x00FFFFFF;  // a row pointer holds a page in three bytes
constexpr std::uint32_t kMaxSlot = 0xFF;        // and a slot in one

std::size_t hashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

}  // namespace

std::shared_ptr<const CatalogueIndex> CatalogueIndex::read(const std::string& path) {
  auto index = std::make_shared<CatalogueIndex>();
  platform::TextRows rows =
      platform::scanTextRows(path, names::table(), {names::title(), names::author(), names::size(), names::category()});
  if (!rows.opened) return index;
  if (!rows.scan) {
    index->answers_ = false;
    return index;
  }
  // The stated count only sizes the arrays, and only as far as the file could hold rows.
  platform::TextRowScan& scan = *rows.scan;
  index->places_.reserve(std::min<std::size_t>(scan.statedRowCount(), 4u << 20));
  index->starts_.reserve(index->places_.capacity());
  index->lengths_.reserve(3 * index->places_.capacity());
  index->titleHashes_.reserve(index->places_.capacity());
  index->authorHashes_.reserve(index->places_.capacity());
  while (scan.next()) {
    if (!index->add(scan.text(0), scan.text(1), scan.text(2), scan.text(3), scan.place())) {
      index->answers_ = false;
      return index;
    }
  }
  // A table not read whole: what each query passes over depends on what it reads, so only
  // queries answer for it.
  if (scan.damaged()) {
    index->answers_ = false;
    return index;
  }
  buildMap(index->titles_, index->titleHashes_);
  buildMap(index->authors_, index->authorHashes_);
  index->titleHashes_ = {};
  index->authorHashes_ = {};
  return index;
}

std::shared_ptr<const CatalogueIndex> CatalogueIndex::unanswering() {
  auto index = std::make_shared<CatalogueIndex>();
  index->answers_ = false;
  return index;
}

bool CatalogueIndex::add(std::string_view title, std::string_view author, std::string_view size,
                         std::string_view category, platform::RowPlace place) {
  if (places_.size() >= kNone - 1 || place.page > kMaxPage || place.slot > kMaxSlot) return false;
  const std::size_t length = title.size() + author.size() + size.size();
  if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < length) {
    chunks_.emplace_back();
    chunks_.back().reserve(std::max(kChunkSize, length));
  }
  std::string& chunk = chunks_.back();
  starts_.push_back(static_cast<std::uint64_t>(chunks_.size() - 1) << 32 | chunk.size());
  chunk.append(title).append(author).append(size);
  lengths_.push_back(static_cast<std::uint32_t>(title.size()));
  lengths_.push_back(static_cast<std::uint32_t>(author.size()));
  lengths_.push_back(static_cast<std::uint32_t>(size.size()));
  places_.push_back(place.page << 8 | place.slot);
  // Hashed while the texts are at hand; the maps are made once all rows are in.
  titleHashes_.push_back(static_cast<std::uint32_t>(hashOf(title)));
  authorHashes_.push_back(static_cast<std::uint32_t>(hashOf(author)));

  auto known = categoryIds_.find(category);
  if (known == categoryIds_.end()) {
    known = categoryIds_.emplace(std::string(category), categories_.size()).first;
    categories_.emplace_back();
  }
  const std::size_t id = known->second;
  categories_[id].push_back(static_cast<RowNumber>(places_.size() - 1));
  return true;
}

std::string_view CatalogueIndex::text(RowNumber row, int which) const {
  const std::uint64_t start = starts_[row];
  const char* at = chunks_[start >> 32].data() + (start & 0xFFFFFFFF);
  const std::uint32_t* lengths = &lengths_[3 * static_cast<std::size_t>(row)];
  for (int i = 0; i < which; ++i) at += lengths[i];
  return {at, lengths[which]};
}

void CatalogueIndex::buildMap(TextMap& map, const std::vector<std::uint32_t>& hashes) {
  const std::size_t rows = hashes.size();
  map.heads.assign(std::bit_ceil(std::max<std::size_t>(rows, 16)), kNone);
  map.next.resize(rows);
  const std::size_t mask = map.heads.size() - 1;
  // From the last row to the first, each put before the rows of its bucket: table order.
  for (std::size_t row = rows; row-- > 0;) {
    RowNumber& head = map.heads[hashes[row] & mask];
    map.next[row] = head;
    head = static_cast<RowNumber>(row);
  }
}

template <typename Visit>
void CatalogueIndex::visit(const TextMap& map, int which, std::string_view key, Visit visit) const {
  if (map.heads.empty()) return;
  const auto hash = static_cast<std::uint32_t>(hashOf(key));
  for (RowNumber row = map.heads[hash & (map.heads.size() - 1)]; row != kNone; row = map.next[row])
    if (text(row, which) == key && !visit(row)) return;
}

const RowNumbers* CatalogueIndex::categoryRows(std::string_view category) const {
  auto found = categoryIds_.find(category);
  return found == categoryIds_.end() ? nullptr : &categories_[found->second];
}

RowNumbers CatalogueIndex::titleRows(std::string_view title) const {
  RowNumbers rows;
  visit(titles_, 0, title, [&](RowNumber row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

RowNumbers CatalogueIndex::authorRows(std::string_view author) const {
  RowNumbers rows;
  visit(authors_, 1, author, [&](RowNumber row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

std::optional<RowNumber> CatalogueIndex::firstRow(std::string_view title, std::string_view author) const {
  std::optional<RowNumber> found;
  visit(titles_, 0, title, [&](RowNumber row) {
    if (this->author(row) == author) found = row;
    return !found;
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
