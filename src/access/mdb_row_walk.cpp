#include "access/mdb_row_walk.h"

#include <unistd.h>

#include <cstring>

namespace tomeferry::access::mdb {
namespace {

constexpr std::size_t kPointerSize = 4;  // row number, then the page number in 3 bytes

// A table's usage map lists its data pages: type 0 holds a first page number and a
// bitmap from there; type 1 holds the numbers of map pages, each a bitmap of its own
// stretch of the file after a 4-byte header.
constexpr unsigned char kMapInline = 0;
constexpr std::size_t kInlineBitmapAt = 5;
constexpr std::size_t kMapPageHeader = 4;
constexpr unsigned char kMapPageType = 0x05;

// A table's data pages mostly follow one another in the file: the walk reads this many pages
// at a time, one call instead of one a page, and takes the next ones from them.
constexpr std::uint32_t kPagesAhead = 64;
// The index's pass reads the next run on a second thread, from the 64th run (16 MB) on.
constexpr std::uint32_t kRunsBeforeBackground = 64;

}  // namespace

RowWalk::RowWalk(MdbTableDef* table, std::uint32_t pageCount, const unsigned char* image, int pageFile,
                 bool ownRowReading)
    : table_(table),
      mdb_(table->entry->mdb),
      pageCount_(pageCount),
      image_(image),
      pageFile_(pageFile),
      cracker_(ownRowReading && RowCracker::canCrack(table) ? std::make_unique<RowCracker>(table) : nullptr) {}

// mdb_read_pg seeks to the end and back for every page and reads it through a stream buffer.
// A page is taken straight from the image or the file instead, with what mdb_read_pg does to
// the handle: a page other than page 0 already in the buffer is not read again. An encrypted
// file is left to mdbtools, which decrypts every page it reads. Pages met `inOrder` (the
// walk's next data page) are read ahead from the file; a moved row's page, or one read alone,
// is read by itself and leaves those in place.
bool RowWalk::readPage(std::uint32_t page, bool inOrder) {
  if ((image_ == nullptr && pageFile_ < 0) || mdb_->f->db_key != 0 || page >= pageCount_)
    return mdb_read_pg(mdb_, page) == mdb_->fmt->pg_size;
  if (page != 0 && mdb_->cur_pg == page) return true;
  const auto pageSize = static_cast<std::size_t>(mdb_->fmt->pg_size);
  if (image_ != nullptr) {
    std::memcpy(mdb_->pg_buf, image_ + page * pageSize, pageSize);
  } else if ((ahead_ && ahead_->holds(page)) || (inOrder && readAhead(page))) {
    std::memcpy(mdb_->pg_buf, ahead_->page(page), pageSize);
  } else if (pread(pageFile_, mdb_->pg_buf, pageSize, static_cast<off_t>(page) * static_cast<off_t>(pageSize)) !=
             static_cast<ssize_t>(pageSize)) {
    // Cut short or unreadable since it was opened. The buffer holds part of a page now:
    // page 0 is never taken from the buffer, so nothing reads it as a whole one.
    mdb_->cur_pg = 0;
    return false;
  }
  mdb_->cur_pg = page;
  mdb_->cur_pos = 0;
  return true;
}

// Reads the run of pages from `page` on; false when not even `page` can be read whole (it is
// then read alone, and fails as it would). The index's pass reads the next run meanwhile.
bool RowWalk::readAhead(std::uint32_t page) {
  if (!ahead_)
    ahead_ = std::make_unique<PagesAhead>(pageFile_, static_cast<std::size_t>(mdb_->fmt->pg_size), pageCount_,
                                          kPagesAhead, cracker_ != nullptr, kRunsBeforeBackground);
  return ahead_->read(page);
}

bool RowWalk::isTableDataPage() const {
  return mdb_->pg_buf[0] == MDB_PAGE_DATA &&
         static_cast<unsigned long>(mdb_get_int32(mdb_->pg_buf, 4)) == table_->entry->table_pg;
}

// mdbtools' own map reading takes a map page it cannot read for the end of the map.
std::uint64_t RowWalk::nextListedPage() {
  const unsigned char* map = table_->usage_map;
  const std::size_t mapSize = table_->map_sz;
  const std::uint64_t from = static_cast<std::uint64_t>(page_) + 1;
  auto isSet = [](const unsigned char* bits, std::uint64_t i) { return (bits[i / 8] >> (i % 8)) & 1; };
  if (map[0] == kMapInline) {
    auto base = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(map), 1));
    std::uint64_t bitCount = (mapSize - kInlineBitmapAt) * 8;
    for (std::uint64_t i = from > base ? from - base : 0; i < bitCount; ++i)
      if (isSet(map + kInlineBitmapAt, i)) return base + i;
    return 0;
  }
  const std::uint64_t perMapPage = (static_cast<std::uint64_t>(mdb_->fmt->pg_size) - kMapPageHeader) * 8;
  const std::size_t entries = (mapSize - 1) / 4;
  for (std::size_t entry = from / perMapPage; entry < entries; ++entry) {
    auto mapPage =
        static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(map), 1 + 4 * static_cast<int>(entry)));
    if (mapPage == 0) continue;
    if (!loadMapPage(mapPage)) {
      damaged_ = true;
      return 0;
    }
    for (std::uint64_t i = entry == from / perMapPage ? from % perMapPage : 0; i < perMapPage; ++i)
      if (isSet(mapBits_.data(), i)) return entry * perMapPage + i;
  }
  return 0;
}

bool RowWalk::loadMapPage(std::uint32_t page) {
  if (page == mapPage_) return true;
  if (page >= pageCount_ || mdb_read_alt_pg(mdb_, page) != mdb_->fmt->pg_size || mdb_->alt_pg_buf[0] != kMapPageType)
    return false;
  mapBits_.assign(mdb_->alt_pg_buf + kMapPageHeader, mdb_->alt_pg_buf + mdb_->fmt->pg_size);
  mapPage_ = page;
  return true;
}

bool RowWalk::nextPage() {
  const int rowCountAt = mdb_->fmt->row_count_offset;
  for (;;) {
    std::uint64_t next = nextListedPage();
    if (next == 0) return false;
    if (next >= pageCount_) {  // the map lists pages beyond the end: a file cut short
      damaged_ = true;
      return false;
    }
    page_ = static_cast<std::uint32_t>(next);
    if (!readPage(page_, true) || !isTableDataPage()) {
      damaged_ = true;
      continue;
    }
    rows_ = static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, rowCountAt));
    if (rowCountAt + 2 + 2 * static_cast<std::size_t>(rows_) > static_cast<std::size_t>(mdb_->fmt->pg_size)) {
      damaged_ = true;
      continue;
    }
    row_ = 0;
    return true;
  }
}

bool RowWalk::next() {
  const int rowCountAt = mdb_->fmt->row_count_offset;
  while (!ended_) {
    if (awayFromPage_) {
      awayFromPage_ = false;
      if (!readPage(page_)) {
        damaged_ = true;
        break;
      }
    }
    if (!started_ || row_ >= rows_) {
      started_ = true;
      if (!nextPage()) break;
      continue;
    }
    unsigned row = row_++;
    int offset = mdb_get_int16(mdb_->pg_buf, rowCountAt + 2 + 2 * static_cast<int>(row));
    if (offset & kRowDeleted) continue;  // a moved row's data is reached through its pointer
    if (offset & kRowMoved) {
      if (readMovedRow(row)) return true;
      continue;
    }
    if (readRow(row)) return true;
    damaged_ = true;
  }
  ended_ = true;
  return false;
}

// mdb_read_row takes the row's table of value ends as it finds it: a damaged one gives values
// of negative length or values that lie outside the row, which every reader of the row would
// then have to distrust. A row decodes only when each value lies within it.
bool RowWalk::readRow(unsigned row) {
  cracked_ = false;
  if (cracker_) {
    const Cracked cracked = cracker_->read(row);
    cracked_ = cracked == Cracked::Inside || cracked == Cracked::Outside;
    if (cracked != Cracked::ByLibrary) return cracked == Cracked::Inside;
  } else if (!mdb_read_row(table_, row)) {
    return false;
  }
  // The row reaches from its offset to the offset of the row before it (or the page's end),
  // as mdb_read_row took it; it read the row, so both lie within the page.
  const int offsetsAt = mdb_->fmt->row_count_offset + 2;
  const int rowStart = mdb_get_int16(mdb_->pg_buf, offsetsAt + 2 * static_cast<int>(row)) & kRowOffsetMask;
  const int rowEnd = row == 0 ? mdb_->fmt->pg_size
                              : mdb_get_int16(mdb_->pg_buf, offsetsAt + 2 * static_cast<int>(row) - 2) & kRowOffsetMask;
  for (guint i = 0; i < table_->columns->len; ++i) {
    const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table_->columns, i));
    if (column->col_type == MDB_BOOL) continue;  // held in the null mask; no value in the row
    const int length = column->cur_value_len;
    if (length == 0) continue;
    if (length < 0 || column->cur_value_start < rowStart || column->cur_value_start > rowEnd - length) return false;
  }
  return true;
}

bool RowWalk::readMovedRow(unsigned row) {
  int start = 0;
  std::size_t size = 0;
  if (mdb_find_row(mdb_, static_cast<int>(row), &start, &size) != 0 || size < kPointerSize) {
    damaged_ = true;
    return false;
  }
  const unsigned char* pointer = mdb_->pg_buf + (start & kRowOffsetMask);
  unsigned movedRow = pointer[0];
  std::uint32_t movedPage = pointer[1] | pointer[2] << 8 | static_cast<std::uint32_t>(pointer[3]) << 16;
  if (movedPage == 0 || movedPage >= pageCount_) {
    damaged_ = true;
    return false;
  }

  // A row moved to a later slot of its own page is read from the page in the buffer; the
  // walk goes on there without reading the page again.
  awayFromPage_ = movedPage != page_;
  const int rowCountAt = mdb_->fmt->row_count_offset;
  if (!readPage(movedPage) || !isTableDataPage() ||
      movedRow >= static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, rowCountAt))) {
    damaged_ = true;
    return false;
  }
  int movedOffsetAt = rowCountAt + 2 + 2 * static_cast<int>(movedRow);
  int movedOffset = mdb_get_int16(mdb_->pg_buf, movedOffsetAt);
  // Only data the scan passes over can be a moved row's: a pointer to itself, to another
  // pointer or to a row the scan delivers where it lies loses the row it stands for.
  if ((movedOffset & (kRowDeleted | kRowMoved)) != kRowDeleted || !movedRows_.insert(movedPage << 8 | movedRow).second) {
    damaged_ = true;
    return false;
  }
  // mdb_read_row, whatever it makes of the mark, must read the row as a live one: the mark is
  // cleared in the handle's page buffer for that one read and put back at once, since the
  // walk goes on over the same buffer (the row's own page, or one it meets again later).
  mdb_put_int16(mdb_->pg_buf, static_cast<guint32>(movedOffsetAt), static_cast<guint32>(movedOffset & ~kRowDeleted));
  const bool read = readRow(movedRow);
  mdb_put_int16(mdb_->pg_buf, static_cast<guint32>(movedOffsetAt), static_cast<guint32>(movedOffset));
  if (read) return true;
  damaged_ = true;
  return false;
}

bool RowWalk::readAt(std::uint32_t page, unsigned slot) {
  started_ = ended_ = true;
  awayFromPage_ = false;
  if (page == 0 || page >= pageCount_ || !readPage(page) || !isTableDataPage()) return false;
  page_ = page;
  const int rowCountAt = mdb_->fmt->row_count_offset;
  rows_ = static_cast<unsigned>(mdb_get_int16(mdb_->pg_buf, rowCountAt));
  if (slot >= rows_ ||
      rowCountAt + 2 + 2 * static_cast<std::size_t>(rows_) > static_cast<std::size_t>(mdb_->fmt->pg_size))
    return false;
  row_ = slot + 1;
  const int offset = mdb_get_int16(mdb_->pg_buf, rowCountAt + 2 + 2 * static_cast<int>(slot));
  if (offset & kRowDeleted) return false;
  if (offset & kRowMoved) return readMovedRow(slot);
  return readRow(slot);
}

}  // namespace tomeferry::access::mdb
