/*
 * Finds title and author pairs listed on more than one row, using an open-addressing hash table.
 * add appends each row's key to one buffer and computes its hash, but places the entry in the
 * table only kPending rows later, so a prefetch has time to bring the slot into cache. groupCount
 * and groups first place whatever is still pending. A slot records the first entry of its key, and
 * a later entry with the same key joins that entry's group rather than taking a slot. The table
 * grows in powers of two and is kept at most half full.
 */
#include "publish/duplicate_books.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace tomeferry::publish {
namespace {

constexpr std::size_t kFirstSlots = 1024;
// Bytes of a key that most catalogues stay under: a short title and author in UTF-16.
constexpr std::size_t kUsualKeyBytes = 48;

}  // namespace

std::string_view DuplicateBooks::key(std::uint32_t entry) const {
  // starts_ holds one more element than there are entries, so an entry's end is the next entry's
  // start.
  return std::string_view(keys_).substr(starts_[entry], starts_[entry + 1] - starts_[entry]);
}

void DuplicateBooks::reserve(std::size_t rows) {
  // Kept at most half full, so a probe ends soon.
  std::size_t slots = kFirstSlots;
  while (slots < rows * 2) slots *= 2;
  if (slots > slots_.size()) grow(slots);
  starts_.reserve(rows + 1);
  rows_.reserve(rows);
  group_.reserve(rows);
  keys_.reserve(rows * kUsualKeyBytes);
}

void DuplicateBooks::grow(std::size_t size) {
  std::vector<Slot> slots(size);
  // The mask needs a power-of-two size, which starting at 1024 and doubling keeps.
  const std::size_t mask = slots.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry == 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots[at].entry != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

void DuplicateBooks::add(std::size_t row, std::string_view title, std::string_view author) {
  if (starts_.empty()) starts_.push_back(0);
  if ((rows_.size() + 1) * 2 > slots_.size()) {
    placePending(static_cast<std::uint32_t>(rows_.size()));
    grow(slots_.empty() ? kFirstSlots : slots_.size() * 2);
  }
  // Before entry N overwrites pendingHash_[N % 8], entry N - 8, which used that cell, is placed:
  // the ninth add places entry 0.
  if (rows_.size() >= placed_ + kPending) placePending(static_cast<std::uint32_t>(rows_.size()) - kPending + 1);
  const auto entry = static_cast<std::uint32_t>(rows_.size());
  const auto titleSize = static_cast<std::uint32_t>(title.size());
  // The title's length leads the key so the split between title and author counts: "ab" with "c"
  // and "a" with "bc" give different keys.
  keys_.append(reinterpret_cast<const char*>(&titleSize), sizeof titleSize);
  keys_.append(title);
  keys_.append(author);
  starts_.push_back(static_cast<std::uint32_t>(keys_.size()));
  rows_.push_back(row);
  group_.push_back(0);

  const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(key(entry)));
  pendingHash_[entry % kPending] = hash;
  __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

void DuplicateBooks::placePending(std::uint32_t upTo) {
  for (; placed_ < upTo; ++placed_) place(placed_, pendingHash_[placed_ % kPending]);
}

void DuplicateBooks::place(std::uint32_t entry, std::uint32_t hash) {
  const std::string_view mine = key(entry);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t first = slots_[at].entry;
    if (first == 0) {
      slots_[at] = {entry + 1, hash};
      return;
    }
    if (slots_[at].hash != hash || key(first - 1) != mine) continue;
    if (group_[first - 1] == 0) {
      groups_.push_back({first - 1});
      group_[first - 1] = static_cast<std::uint32_t>(groups_.size());
    }
    groups_[group_[first - 1] - 1].push_back(entry);
    return;
  }
}

std::size_t DuplicateBooks::groupCount() {
  placePending(static_cast<std::uint32_t>(rows_.size()));
  return groups_.size();
}

std::vector<DuplicateBooks::Group> DuplicateBooks::groups(std::size_t limit) {
  placePending(static_cast<std::uint32_t>(rows_.size()));
  std::vector<Group> result;
  for (std::size_t g = 0; g < groups_.size() && g < limit; ++g) {
    Group group;
    const std::string_view k = key(groups_[g].front());
    std::uint32_t titleSize = 0;
    std::memcpy(&titleSize, k.data(), sizeof titleSize);
    group.title = std::string(k.substr(sizeof titleSize, titleSize));
    group.author = std::string(k.substr(sizeof titleSize + titleSize));
    for (std::uint32_t entry : groups_[g]) group.rows.push_back(rows_[entry]);
    result.push_back(std::move(group));
  }
  return result;
}

}  // namespace tomeferry::publish
