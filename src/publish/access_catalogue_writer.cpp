#include "publish/access_catalogue_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "publish/catalogue_template.h"

namespace tomeferry::publish {
namespace {

// Jet 4 page types and the header of a data page.
constexpr unsigned char kDataPage = 0x01, kDefinitionPage = 0x02, kMapPage = 0x05;
constexpr std::size_t kDataHeader = 14;
constexpr std::size_t kRowsPerPage = 255;
// A map page's bits cover this many pages; a reference map has a pointer for each such run,
// enough of them for the 2 GiB a file can reach.
constexpr std::uint64_t kPagesPerMapPage = (kJetPageSize - 4) * 8;
constexpr std::size_t kMapPointers = 17;
// An inline map: its kind, its first page, then bits for 512 pages.
constexpr std::size_t kInlineMapBits = 64 * 8;
constexpr std::size_t kMapRowBytes = 1 + 4 + 64;
// The number Access writes in every table definition and column description of a Jet 4 file.
constexpr std::uint32_t kDefinitionMark = 0x0659;
// The general sort order (1033), Access 2000-2003's default for text.
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr unsigned char kTextType = 0x0A, kMemoType = 0x0C;
constexpr unsigned char kNullable = 0x02, kCompressedUnicode = 0x01;
constexpr std::uint32_t kMemoInRow = 0x80000000u;

const char16_t* const kColumnNames[kBookColumns] = {u"书名", u"作者", u"大小", u"类型", u"下载地址"};

void put16(unsigned char* at, std::uint32_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
  put16(at, v & 0xFFFF);
  put16(at + 2, v >> 16);
}
void append16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void append16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void append32(std::vector<unsigned char>& out, std::uint32_t v) {
  append16(out, v & 0xFFFF);
  append16(out, v >> 16);
}
// A row's place on a page: its number on the page, then the page's number in three bytes.
std::uint32_t rowPointer(std::uint64_t page, unsigned row) { return static_cast<std::uint32_t>(page << 8 | row); }

// 书库 is made now, as Access would date it: local time, in days since 30 December 1899. A
// SOURCE_DATE_EPOCH in the environment (seconds since 1970, as reproducible builds set it)
// dates it then instead, in UTC, so that the same list always gives the same file.
double tableDate() {
  std::time_t when = std::time(nullptr);
  long offset = 0;
  const char* fixed = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  errno = 0;
  const long long seconds = fixed ? std::strtoll(fixed, &end, 10) : -1;
  if (fixed && *fixed >= '0' && *fixed <= '9' && *end == '\0' && errno == 0 && seconds >= 0) {
    when = static_cast<std::time_t>(seconds);
  } else {
    std::tm local{};
    ::localtime_r(&when, &local);
    offset = local.tm_gmtoff;
  }
  return static_cast<double>(when + offset) / 86400.0 + 25569.0;
}

}  // namespace

void appendStoredText(std::u16string_view text, std::string& out) {
  // Compression pays from three units on; a unit of 0 would read as the switch back to two bytes.
  const bool narrow =
      text.size() >= 3 && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 1 && c <= 0xFF; });
  if (narrow) {
    out += '\xFF';
    out += '\xFE';
    for (char16_t c : text) out += static_cast<char>(c);
    return;
  }
  for (char16_t c : text) append16(out, c);
}

void encodeRow(const BookRow& row, bool memoAddress, std::string& out) {
  out.clear();
  append16(out, kBookColumns);
  std::uint16_t offsets[kBookColumns + 1];
  unsigned char nulls = 0;
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    offsets[c] = static_cast<std::uint16_t>(out.size());
    if (row[c].empty()) continue;
    nulls |= static_cast<unsigned char>(1u << c);
    if (c == kBookColumns - 1 && memoAddress) {
      const std::size_t header = out.size();
      out.append(12, '\0');
      appendStoredText(row[c], out);
      const auto length = static_cast<std::uint32_t>(out.size() - header - 12);
      put32(reinterpret_cast<unsigned char*>(out.data() + header), length | kMemoInRow);
    } else {
      appendStoredText(row[c], out);
    }
  }
  offsets[kBookColumns] = static_cast<std::uint16_t>(out.size());
  // The end of the data, then each variable column's offset from the last column to the first,
  // their count and the null mask (a set bit: a value).
  for (std::size_t c = kBookColumns + 1; c-- > 0;) append16(out, offsets[c]);
  append16(out, kBookColumns);
  out += static_cast<char>(nulls);
}

bool PageFill::add(std::size_t bytes) {
  const bool fresh = pages_ == 0 || rows_ == kRowsPerPage || free_ < bytes + 2;
  if (fresh) {
    ++pages_;
    free_ = kJetPageSize - kDataHeader;
    rows_ = 0;
  }
  free_ -= bytes + 2;
  ++rows_;
  return fresh;
}

std::uint64_t PageFill::filePages() const {
  const std::uint64_t before = kTableMapsPage + 1;
  const std::uint64_t end = before + pages_;
  // A reference map's pages, when the inline map's 512 pages do not reach.
  const std::uint64_t mapPages = end <= kInlineMapBits ? 0 : (end + kPagesPerMapPage - 1) / kPagesPerMapPage;
  return end + mapPages;
}

AccessCatalogueWriter::AccessCatalogueWriter(int fd, bool memoAddress)
    : fd_(fd), memoAddress_(memoAddress), nextPage_(kTableMapsPage + 1), page_(kJetPageSize) {
  for (std::size_t p = 0; p < catalogueTemplatePages(); ++p) {
    if (p != kTableRowPage) writePage(p, catalogueTemplate() + p * kJetPageSize);
  }
  std::vector<unsigned char> objects(catalogueTemplate() + kTableRowPage * kJetPageSize,
                                     catalogueTemplate() + (kTableRowPage + 1) * kJetPageSize);
  const double days = tableDate();
  std::uint64_t bits;
  std::memcpy(&bits, &days, sizeof bits);
  for (std::size_t at : {kTableCreatedAt, kTableUpdatedAt}) {
    put32(&objects[at], static_cast<std::uint32_t>(bits));
    put32(&objects[at + 4], static_cast<std::uint32_t>(bits >> 32));
  }
  writePage(kTableRowPage, objects.data());
  // The definition and map pages are written last; their place is held meanwhile.
  const std::vector<unsigned char> empty(kJetPageSize, 0);
  writePage(kTableDefinitionPage, empty.data());
  writePage(kTableMapsPage, empty.data());
}

void AccessCatalogueWriter::writePage(std::uint64_t page, const unsigned char* bytes) {
  std::size_t done = 0;
  const auto at = static_cast<off_t>(page * kJetPageSize);
  while (done < kJetPageSize) {
    const ssize_t n = ::pwrite(fd_, bytes + done, kJetPageSize - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error(std::string("cannot write the catalogue: ") + std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<std::size_t>(n);
  }
}

void AccessCatalogueWriter::add(const BookRow& row) {
  encodeRow(row, memoAddress_, row_);
  if (row_.size() > kMaxRowBytes) throw std::runtime_error("a row longer than an Access page holds");
  if (fill_.add(row_.size())) flushPage();
  if (offsets_.empty()) rowSpace_ = kJetPageSize;
  rowSpace_ -= row_.size();
  std::memcpy(page_.data() + rowSpace_, row_.data(), row_.size());
  offsets_.push_back(static_cast<std::uint16_t>(rowSpace_));
  ++rows_;
}

void AccessCatalogueWriter::flushPage() {
  if (offsets_.empty()) return;
  unsigned char* p = page_.data();
  std::memset(p, 0, kDataHeader + 2 * offsets_.size());
  p[0] = kDataPage;
  p[1] = 0x01;
  put16(p + 2, static_cast<std::uint32_t>(rowSpace_ - kDataHeader - 2 * offsets_.size()));
  put32(p + 4, kTableDefinitionPage);
  put16(p + 12, static_cast<std::uint32_t>(offsets_.size()));
  for (std::size_t i = 0; i < offsets_.size(); ++i) put16(p + kDataHeader + 2 * i, offsets_[i]);
  writePage(nextPage_, p);
  ++nextPage_;
  offsets_.clear();
  std::memset(p, 0, kJetPageSize);
}

std::vector<unsigned char> AccessCatalogueWriter::tableDefinition() const {
  std::vector<unsigned char> d(0x3F, 0);
  d[0] = kDefinitionPage;
  d[1] = 0x01;
  put32(&d[12], kDefinitionMark);
  put32(&d[16], static_cast<std::uint32_t>(rows_));
  put32(&d[24], 1);
  d[40] = 0x4E;                                  // a user's table
  put16(&d[41], kBookColumns);                   // the next column number
  put16(&d[43], kBookColumns);                   // variable columns
  put16(&d[45], kBookColumns);                   // columns; no indexes follow
  put32(&d[55], rowPointer(kTableMapsPage, 0));  // the pages it owns
  put32(&d[59], rowPointer(kTableMapsPage, 1));  // its pages with free space
  for (std::size_t c = 0; c < kBookColumns; ++c) {
    const bool memo = memoAddress_ && c == kBookColumns - 1;
    d.push_back(memo ? kMemoType : kTextType);
    append32(d, kDefinitionMark);
    append16(d, static_cast<std::uint32_t>(c));  // column number
    append16(d, static_cast<std::uint32_t>(c));  // its place among the variable columns
    append16(d, static_cast<std::uint32_t>(c));  // its place in the row
    append16(d, kGeneralSortOrder);
    append16(d, 0);
    d.push_back(kNullable);
    d.push_back(kCompressedUnicode);
    append32(d, 0);
    append16(d, 0);  // no fixed place
    append16(d, memo ? 0 : kTextColumnCharacters * 2);
  }
  for (const char16_t* name : kColumnNames) {
    const std::u16string_view n(name);
    append16(d, static_cast<std::uint32_t>(n.size() * 2));
    for (char16_t c : n) append16(d, c);
  }
  append16(d, 0xFFFF);
  put16(&d[2], static_cast<std::uint32_t>(kJetPageSize - 8 - d.size()));
  put32(&d[8], static_cast<std::uint32_t>(d.size()));
  d.resize(kJetPageSize, 0);
  return d;
}

std::vector<unsigned char> AccessCatalogueWriter::usageMaps(std::uint64_t& nextPage) {
  std::vector<unsigned char> maps(kJetPageSize, 0);
  unsigned char* owned = maps.data() + kJetPageSize - kMapRowBytes;
  unsigned char* free = owned - kMapRowBytes;
  maps[0] = kDataPage;
  maps[1] = 0x01;
  put16(&maps[2], static_cast<std::uint32_t>(kJetPageSize - kDataHeader - 2 * 2 - 2 * kMapRowBytes));
  put16(&maps[12], 2);
  put16(&maps[kDataHeader], static_cast<std::uint32_t>(owned - maps.data()));
  put16(&maps[kDataHeader + 2], static_cast<std::uint32_t>(free - maps.data()));

  // The data pages follow the page maps' page one after another.
  const bool none = nextPage_ == kTableMapsPage + 1;
  const std::uint64_t first = none ? 0 : kTableMapsPage + 1;
  const std::uint64_t last = none ? 0 : nextPage_ - 1;
  const auto setBit = [](unsigned char* bits, std::uint64_t n) {
    bits[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
  };
  // The pages the table owns: all its data pages, in one inline map while they lie among the
  // first 512, else in map pages of their own after the data, pointed at from the row.
  if (none || last < kInlineMapBits) {
    owned[0] = 0x00;
    put32(owned + 1, 0);
    for (std::uint64_t p = first; !none && p <= last; ++p) setBit(owned + 5, p);
  } else {
    owned[0] = 0x01;
    std::vector<unsigned char> page(kJetPageSize);
    for (std::uint64_t slot = first / kPagesPerMapPage; slot <= last / kPagesPerMapPage; ++slot) {
      std::fill(page.begin(), page.end(), 0);
      page[0] = kMapPage;
      page[1] = 0x01;
      const std::uint64_t base = slot * kPagesPerMapPage;
      for (std::uint64_t p = std::max(first, base); p <= std::min(last, base + kPagesPerMapPage - 1); ++p)
        setBit(page.data() + 4, p - base);
      put32(owned + 1 + 4 * slot, static_cast<std::uint32_t>(nextPage));
      writePage(nextPage++, page.data());
    }
  }
  // Free space: the last data page, the one a new row would go to.
  free[0] = 0x00;
  const std::uint64_t start = last < kInlineMapBits ? 0 : last & ~std::uint64_t{7};
  put32(free + 1, static_cast<std::uint32_t>(start));
  if (!none) setBit(free + 5, last - start);
  return maps;
}

void AccessCatalogueWriter::markFreePages(std::uint64_t filePages) {
  // The global map of free pages (page 1, its first row, inline): the template's own free pages
  // stay free, the table's are taken, and those past the end are free, as Access keeps them.
  std::vector<unsigned char> page(catalogueTemplate() + kFreePagesMapPage * kJetPageSize,
                                  catalogueTemplate() + (kFreePagesMapPage + 1) * kJetPageSize);
  const std::size_t row = page[kDataHeader] | (page[kDataHeader + 1] & 0x1F) << 8;
  unsigned char* bits = page.data() + row + 5;
  const std::uint64_t start =
      page[row + 1] | page[row + 2] << 8 | page[row + 3] << 16 | std::uint64_t{page[row + 4]} << 24;
  for (std::uint64_t n = 0; n < kInlineMapBits; ++n) {
    const std::uint64_t p = start + n;
    if (p < kTableDefinitionPage) continue;
    const auto bit = static_cast<unsigned char>(1u << (n % 8));
    if (p >= filePages)
      bits[n / 8] |= bit;
    else
      bits[n / 8] &= static_cast<unsigned char>(~bit);
  }
  writePage(kFreePagesMapPage, page.data());
}

void AccessCatalogueWriter::finish() {
  flushPage();
  std::uint64_t end = nextPage_;
  const std::vector<unsigned char> maps = usageMaps(end);
  writePage(kTableMapsPage, maps.data());
  writePage(kTableDefinitionPage, tableDefinition().data());
  markFreePages(end);
}

}  // namespace tomeferry::publish
