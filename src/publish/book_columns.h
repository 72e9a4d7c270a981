#pragma once
// The columns of 书库 that a reader reads, in the table's order and the order the program
// reads them: 书名 作者 大小 类型 下载地址.
#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/catalogue_names.h"

namespace tomeferry::publish {

enum BookColumn { kTitle, kAuthor, kSize, kCategory, kAddress };
inline constexpr std::size_t kBookColumns = 5;
// The most characters an Access Text column holds; build makes a longer 下载地址's column a Memo.
inline constexpr std::size_t kTextColumnCharacters = 255;

// A column's name as the table spells it (GBK).
inline const std::string& bookColumnName(std::size_t column) {
  switch (column) {
    case kTitle: return catalogue::names::title();
    case kAuthor: return catalogue::names::author();
    case kSize: return catalogue::names::size();
    case kCategory: return catalogue::names::category();
    default: return catalogue::names::downloadAddress();
  }
}

inline std::vector<std::string> bookColumnNames() {
  std::vector<std::string> names;
  for (std::size_t c = 0; c < kBookColumns; ++c) names.push_back(bookColumnName(c));
  return names;
}

}  // namespace tomeferry::publish
