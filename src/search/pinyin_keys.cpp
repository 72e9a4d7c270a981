/*
 * Turns texts into pinyin key units and stores the keys of many texts in two flat arrays; ends_[i]
 * is where text i's units stop, so text i spans ends_[i - 1] to ends_[i].
 */
#include "search/pinyin_keys.h"

#include "search/character_table.h"
#include "search/gb18030_characters.h"

namespace tomeferry::search {

void appendPinyinKeys(std::string_view text, std::vector<std::uint16_t>& out) {
  const TwoByteTable& table = twoByteTable();
  for (std::size_t at = 0; at < text.size();) {
    std::size_t len = characterLength(text, at);
    unsigned char lead = static_cast<unsigned char>(text[at]);
    std::uint16_t key = kNoKey;
    // Single bytes are keyed inline, matching codePointInfo for ASCII; a lone byte of 0x80 or
    // above stays kNoKey.
    if (len == 1) {
      if (lead >= 'A' && lead <= 'Z') lead += 'a' - 'A';
      if ((lead >= 'a' && lead <= 'z') || (lead >= '0' && lead <= '9')) key = lead;
    } else if (len == 2) {
      key = table.entries[twoByteIndex(lead, text[at + 1])].key;
    } else {
      key = characterInfo(text.substr(at, len)).key;
    }
    if (key != kNoKey) out.push_back(key);
    at += len;
  }
}

std::vector<std::uint16_t> pinyinKeys(std::string_view text) {
  std::vector<std::uint16_t> keys;
  appendPinyinKeys(text, keys);
  return keys;
}

void PinyinKeyStore::reserve(std::size_t texts, std::size_t units) {
  ends_.reserve(texts);
  units_.reserve(units);
}

void PinyinKeyStore::add(std::string_view text) {
  appendPinyinKeys(text, units_);
  // An end is pushed even for a text with no keys, so numbering follows the add order: 斗破 then
  // "ab" give ends 2 and 4.
  ends_.push_back(static_cast<std::uint32_t>(units_.size()));
}

void PinyinKeyStore::add(PinyinKeys keys) {
  units_.insert(units_.end(), keys.begin(), keys.end());
  ends_.push_back(static_cast<std::uint32_t>(units_.size()));
}

void PinyinKeyStore::shrinkToFit() {
  units_.shrink_to_fit();
  ends_.shrink_to_fit();
}

}  // namespace tomeferry::search
