#pragma once
// Pinyin keys: what a text needs for a typed pinyin query to be matched against it, made
// once per catalogue text. One 16-bit unit per character that takes part: an ideograph is its
// reading set (every reading the character has: 重 reads zhong and chong), an ASCII letter or
// digit (full-width ones too) itself, lower case. Blanks, punctuation and other scripts are
// left out, so "斗破·苍穹" has the keys of 斗破苍穹; an ideograph without a known reading stays
// in as a unit no query passes. See character_table.h for the unit values.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tomeferry::search {

using PinyinKeys = std::span<const std::uint16_t>;

void appendPinyinKeys(std::string_view text, std::vector<std::uint16_t>& out);
std::vector<std::uint16_t> pinyinKeys(std::string_view text);

// The keys of many texts, numbered in the order they were added, in two flat arrays: about
// two bytes per character plus four per text.
class PinyinKeyStore {
 public:
  void reserve(std::size_t texts, std::size_t units);
  void add(std::string_view text);
  // Adds a text by keys made already (appendPinyinKeys).
  void add(PinyinKeys keys);
  std::size_t size() const { return ends_.size(); }
  PinyinKeys operator[](std::size_t i) const {
    std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return PinyinKeys(units_.data() + begin, ends_[i] - begin);
  }
  std::size_t memoryBytes() const {
    return units_.capacity() * sizeof(std::uint16_t) + ends_.capacity() * sizeof(std::uint32_t);
  }
  void shrinkToFit();

 private:
  std::vector<std::uint16_t> units_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace tomeferry::search
