#pragma once
// Catalogue files for the publisher's tool: the repository's fixtures, copied, and copies
// patched in place where a fixture of their own would only repeat catalogue.mdb.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>

#include "package_split.h"
#include "test_files.h"

namespace tomeferry::testing {

inline std::string fixture(const std::string& name) {
  return readFile(std::filesystem::path(TOMEFERRY_TEST_DATA) / name);
}

inline std::string catalogueBytes() { return fixture("catalogue.mdb"); }             // 26 books
inline std::string newCatalogueBytes() { return fixture("catalogue-new.mdb"); }      // 5 books
inline std::string editedCatalogueBytes() { return fixture("catalogue-diff.mdb"); }  // 24 books, 92.3 % of 26

// UTF-16LE bytes, the way an Access (Jet 4) file stores a text.
inline std::string utf16(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8);
  std::string bytes;
  for (QChar c : text) {
    bytes += static_cast<char>(c.unicode() & 0xFF);
    bytes += static_cast<char>(c.unicode() >> 8);
  }
  return bytes;
}

// Overwrites the one occurrence of `from` with `to` (same length); returns its offset, or
// npos when `from` is missing or occurs more than once.
inline std::size_t patchOnce(std::string& bytes, const std::string& from, const std::string& to) {
  const std::size_t at = bytes.find(from);
  if (at == std::string::npos || bytes.find(from, at + 1) != std::string::npos || from.size() != to.size())
    return std::string::npos;
  bytes.replace(at, to.size(), to);
  return at;
}

// Overwrites every occurrence of `from` with `to` (same length); returns how many there were.
inline std::size_t patchEach(std::string& bytes, const std::string& from, const std::string& to) {
  std::size_t count = 0;
  for (std::size_t at = 0; from.size() == to.size() && (at = bytes.find(from, at)) != std::string::npos;
       at += to.size()) {
    bytes.replace(at, to.size(), to);
    ++count;
  }
  return count;
}

// catalogue.mdb with the second row of 星辰变 by 我吃西红柿 (row 3) at another size: the books a
// reader opens stay the same, the rows do not.
inline std::string laterRowChanged() {
  std::string bytes = catalogueBytes();
  if (patchOnce(bytes, utf16("3.81MB"), utf16("3.82MB")) == std::string::npos)
    ADD_FAILURE() << "row 3's size not found";
  return bytes;
}

// The Jet 4 file `bytes` with the first `count` rows (in page order) of the table defined on page
// `tdefPage` marked deleted, as Access leaves deleted rows: their data pages stay. Returns how
// many rows were marked.
inline std::size_t deleteRows(std::string& bytes, std::uint32_t tdefPage, std::size_t count) {
  constexpr std::size_t kPage = 4096, kRowCount = 12;
  constexpr unsigned kDeleted = 0x8000;
  std::size_t marked = 0;
  for (std::size_t page = 0; page + kPage <= bytes.size(); page += kPage) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[page + i]); };
    const std::uint32_t owner = byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<std::uint32_t>(byte(7)) << 24;
    if (byte(0) != 0x01 || owner != tdefPage) continue;
    const unsigned rows = byte(kRowCount) | byte(kRowCount + 1) << 8;
    for (unsigned r = 0; r < rows && marked < count; ++r) {
      const std::size_t at = page + kRowCount + 2 + 2 * r;
      bytes[at + 1] = static_cast<char>(static_cast<unsigned char>(bytes[at + 1]) | (kDeleted >> 8));
      ++marked;
    }
  }
  return marked;
}

// The same for every row, as Access leaves a table whose rows were all deleted.
inline std::size_t deleteAllRows(std::string& bytes, std::uint32_t tdefPage) {
  return deleteRows(bytes, tdefPage, SIZE_MAX);
}

// catalogue-new.mdb (five books) with the rows of 书库 (defined on page 24) all deleted.
inline std::string emptyCatalogue() {
  std::string bytes = fixture("catalogue-new.mdb");
  if (deleteAllRows(bytes, 24) != 5)
    ADD_FAILURE() << "catalogue-new.mdb no longer holds its five rows on the page expected";
  return bytes;
}

// catalogue-new.mdb with every book's 类型 moved outside the sixteen (玄幻 ×3, 武侠, 科幻).
inline std::string catalogueListingNothing() {
  std::string bytes = fixture("catalogue-new.mdb");
  const std::size_t patched = patchEach(bytes, utf16("玄幻"), utf16("玄虚")) +
                              patchEach(bytes, utf16("武侠"), utf16("武打")) +
                              patchEach(bytes, utf16("科幻"), utf16("科学"));
  if (patched != 5) ADD_FAILURE() << "catalogue-new.mdb's categories not found where expected: " << patched;
  return bytes;
}

}  // namespace tomeferry::testing
