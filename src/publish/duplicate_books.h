#pragma once
// Title and author pairs that occur in more than one row. Built for a whole catalogue in one
// pass: the keys lie end to end in one buffer and a flat table points at them, so a row costs
// no allocation of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tomeferry::publish {

class DuplicateBooks {
 public:
  struct Group {
    std::string title;  // as given to add()
    std::string author;
    std::vector<std::size_t> rows;  // in the order they were added
  };

  // Room for about `rows` rows, so the table is not rebuilt as it fills; only a hint.
  void reserve(std::size_t rows);
  void add(std::size_t row, std::string_view title, std::string_view author);
  std::size_t groupCount();
  // The first `limit` groups, in the order their second row came.
  std::vector<Group> groups(std::size_t limit);

 private:
  std::string_view key(std::uint32_t entry) const;
  void grow(std::size_t slots);
  void place(std::uint32_t entry, std::uint32_t hash);
  void placePending(std::uint32_t upTo);

  std::string keys_;                   // title's length (4 bytes), title, author; entry after entry
  std::vector<std::uint32_t> starts_;  // where each entry's key begins; one more at the end
  std::vector<std::size_t> rows_;      // each entry's row
  std::vector<std::uint32_t> group_;   // each entry's group + 1, or 0
  struct Slot {
    std::uint32_t entry = 0;  // entry + 1 of the first row of a key, or 0
    std::uint32_t hash = 0;   // the key's hash: places it, and most other keys differ here already
  };
  std::vector<Slot> slots_;
  std::vector<std::vector<std::uint32_t>> groups_;  // entries of each group
  // An entry is placed in the table only a few rows later: its slot is fetched from memory
  // meanwhile, while the caller reads those rows. Entries are placed in the order they came.
  static constexpr std::uint32_t kPending = 8;
  std::uint32_t pendingHash_[kPending] = {};
  std::uint32_t placed_ = 0;  // entries before this one are in the table
};

}  // namespace tomeferry::publish
