#include "access/mdb_table_scan.h"

#include <algorithm>
#include <cstring>

namespace tomeferry::access::mdb {
namespace {

// A memo's 12 bytes in its row: the length in 3 bytes and a kind, then where it lies.
constexpr std::size_t kMemoHeader = 12;
constexpr std::uint32_t kMemoInRow = 0x80000000;
constexpr std::uint32_t kMemoOnOnePage = 0x40000000;
constexpr std::uint32_t kMemoKindMask = 0xFF000000;
constexpr std::uint32_t kMemoLengthMask = 0x00FFFFFF;
constexpr std::size_t kLinkSize = 4;  // a memo piece starts with the page and row of the next

}  // namespace

TableScan::TableScan(std::shared_ptr<Session> session, MdbCatalogEntry* entry, const Query& query)
    : session_(std::move(session)),
      values_(query.columns.size()),
      definition_(entry, session_->pageCount()),
      table_(definition_.get()) {
  if (table_ == nullptr) {
    damaged_ = entry != nullptr;
    return;
  }
  prepare(query);
  scan_ = session_->beginScan();
  walk_ = std::make_unique<RowWalk>(table_, session_->pageCount(), session_->image(), session_->pageFile());
  atEnd_ = false;
  next();
}

void TableScan::prepare(const Query& query) {
  for (const std::string& name : query.columns) reads_.push_back(sourceFor(name));
  for (const Condition& condition : query.where) tests_.push_back({sourceFor(condition.column), condition.value});
}

std::size_t TableScan::sourceFor(const std::string& name) {
  MdbColumn* column = nullptr;
  guint index = 0;
  for (; index < table_->columns->len; ++index) {
    auto* candidate = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, index));
    if (std::strlen(candidate->name) == name.size() && std::memcmp(candidate->name, name.data(), name.size()) == 0) {
      column = candidate;
      break;
    }
  }
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].column == column) return i;

  Source source;
  source.column = column;
  // Texts and memos are converted by hand, and only on rows that need them. Other kinds
  // are bound, so mdbtools writes their usual text form ("5120" for a Long Integer) on
  // every row; catalogue columns are text, so this stays the exception.
  source.calculated = column != nullptr && definition_.isCalculated(*column);
  if (column != nullptr && !source.calculated && column->col_type != MDB_TEXT && column->col_type != MDB_MEMO &&
      column->col_type != MDB_OLE) {
    source.bound = std::make_unique<char[]>(session_->handle()->bind_size + 1);
    mdb_bind_column(table_, static_cast<int>(index) + 1, source.bound.get(), nullptr);
  }
  sources_.push_back(std::move(source));
  return sources_.size() - 1;
}

std::string_view TableScan::convert(const unsigned char* stored, std::size_t size) {
  // GB18030 takes up to 4 bytes for a UTF-16 unit: twice the stored size, or four times for a
  // compressed Jet 4 text (after its mark FF FE), which stores a unit in one byte; a Jet 3 text
  // is copied. The library writes a '?' for a unit it cannot convert without looking for room,
  // and a zero after the text: room is kept for both.
  const bool compressed = size >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
  const std::size_t room = (compressed ? 4 : 2) * size + 2;
  if (scratch_.size() < room) scratch_.resize(room);
  int converted = mdb_unicode2ascii(session_->handle(), reinterpret_cast<const char*>(stored), size, scratch_.data(),
                                    scratch_.size() - 1);
  if (converted <= 0) return {};
  const std::string_view text(scratch_.data(), std::min(static_cast<std::size_t>(converted), scratch_.size() - 1));
  return session_->handle()->f->jet_version == MDB_VER_JET3 ? euroAsGb18030(text) : text;
}

// Code page 936 writes the euro sign as the single byte 0x80, which GB18030 lacks: there it is
// A2 E3, as a typed euro sign or one of an Access 2000 file arrives. An Access 97 text takes that
// form, so that the same title is the same bytes whichever way it came; every other byte of the
// code page, its user-defined characters included, is GB18030's already.
std::string_view TableScan::euroAsGb18030(std::string_view text) {
  constexpr unsigned char kEuro936 = 0x80;
  constexpr unsigned char kFirstLead = 0x81;
  std::size_t at = 0;
  while (at < text.size() && static_cast<unsigned char>(text[at]) != kEuro936)
    at += static_cast<unsigned char>(text[at]) >= kFirstLead ? 2 : 1;  // a lead byte takes its trail byte along
  if (at >= text.size()) return text;
  euro_.assign(text.substr(0, at));
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == kEuro936) {
      euro_ += "\xA2\xE3";
      ++at;
    } else {
      const std::size_t length = byte >= kFirstLead ? 2 : 1;
      euro_.append(text.substr(at, length));
      at += length;
    }
  }
  return euro_;
}

// A memo's bytes as stored, into `out`; false when it is damaged. Nothing it states is
// believed before it is checked against the row, the page or the file.
bool TableScan::memoStored(const MdbColumn& column, std::string& out) {
  MdbHandle* mdb = session_->handle();
  const int start = column.cur_value_start;
  const int size = column.cur_value_len;  // 0 for NULL; a damaged row can state any value
  out.clear();
  if (size == 0) return true;
  if (size < static_cast<int>(kMemoHeader) || start < 0 || start > mdb->fmt->pg_size - size) return false;
  const unsigned char* header = mdb->pg_buf + start;
  auto kind = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(header), 0));
  const std::size_t length = kind & kMemoLengthMask;
  const auto inRow = static_cast<std::size_t>(size) - kMemoHeader;
  if (kind & kMemoInRow) {
    if (length > inRow) return false;
    out.assign(reinterpret_cast<const char*>(header) + kMemoHeader, length);
    return true;
  }

  // On other pages: one piece, or a chain of pieces that each name the next. The pieces
  // together hold the stated length, no chain of a sound file passes a page twice, and no
  // piece belongs to two values: a chain that stops short, meets a page again or takes a
  // piece another value of the scan took is damage. That bounds the work of one value by
  // the file's pages, whatever length it states, and of a whole scan by the file's rows.
  const bool onePage = (kind & kMemoKindMask) == kMemoOnOnePage;
  if (!onePage && (kind & kMemoKindMask) != 0) return false;
  auto link = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(header), 4));
  memoPages_.clear();
  const std::uint32_t pageCount = session_->pageCount();
  while (out.size() < length) {
    const std::uint32_t page = link >> 8;
    if (page == 0 || page >= pageCount || std::find(memoPages_.begin(), memoPages_.end(), page) != memoPages_.end())
      return false;
    memoPages_.push_back(page);
    if (!takePiece(page, link & 0xFF)) return false;
    void* pageBytes = nullptr;
    int at = 0;
    std::size_t pieceSize = 0;
    if (mdb_find_pg_row(mdb, static_cast<int>(link), &pageBytes, &at, &pieceSize) != 0) return false;
    const unsigned char* piece = static_cast<const unsigned char*>(pageBytes) + at;
    const std::size_t skip = onePage ? 0 : kLinkSize;
    if (pieceSize < skip) return false;
    const std::size_t wanted = length - out.size();
    if (onePage && pieceSize < wanted) return false;
    out.append(reinterpret_cast<const char*>(piece) + skip, std::min(pieceSize - skip, wanted));
    if (onePage) break;
    link = static_cast<std::uint32_t>(mdb_get_int32(const_cast<unsigned char*>(piece), 0));
  }
  return true;
}

// Marks the piece at `row` of `page` as read by this scan; false when it already was.
bool TableScan::takePiece(std::uint32_t page, std::uint32_t row) {
  constexpr std::size_t kRowsPerPage = 256;  // a row number is one byte
  if (piecesTaken_.empty()) piecesTaken_.resize(static_cast<std::size_t>(session_->pageCount()) * kRowsPerPage / 64);
  const std::size_t bit = static_cast<std::size_t>(page) * kRowsPerPage + row;
  const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
  if (piecesTaken_[bit / 64] & mask) return false;
  piecesTaken_[bit / 64] |= mask;
  return true;
}

std::string_view TableScan::damagedValue() {
  damaged_ = true;
  return {};
}

std::string_view TableScan::value(Source& source) {
  MdbColumn* column = source.column;
  if (column == nullptr) return {};
  if (source.bound) return {source.bound.get(), strnlen(source.bound.get(), session_->handle()->bind_size)};
  const unsigned char* stored = nullptr;
  std::size_t size = 0;
  if (column->col_type == MDB_MEMO) {
    // A row's memo is read once, however many conditions and columns ask for it.
    if (source.memoRow != rows_) {
      source.memoWhole = memoStored(*column, source.memo);
      source.memoRow = rows_;
    }
    if (!source.memoWhole) return damagedValue();
    stored = reinterpret_cast<const unsigned char*>(source.memo.data());
    size = source.memo.size();
  } else {
    // Reading a row notes where every column's value lies in the current page, bound or not.
    MdbHandle* mdb = session_->handle();
    const int start = column->cur_value_start;
    const int length = column->cur_value_len;  // 0 for NULL as for the empty text
    if (length == 0) return {};
    // A damaged row can point outside its page; such a value reads as empty.
    if (length < 0 || start < 0 || start > mdb->fmt->pg_size - length) return damagedValue();
    stored = mdb->pg_buf + start;
    size = static_cast<std::size_t>(length);
    if (column->col_type == MDB_TEXT && !source.calculated) return convert(stored, size);  // the usual case
  }
  if (source.calculated) {
    if (size == 0) return {};
    if (!calculatedValue(stored, size, &stored, &size)) return damagedValue();
    if (column->col_type != MDB_TEXT && column->col_type != MDB_MEMO)
      return calculatedNumber(column->col_type, stored, size);
  }
  if (column->col_type != MDB_TEXT && column->col_type != MDB_MEMO) return {};  // binary data has no text form
  return convert(stored, size);
}

// The text form mdbtools gives a bound column of that kind, for the value a calculated column
// stores; kinds whose text mdbtools reads from elsewhere than the value read as "".
std::string_view TableScan::calculatedNumber(int kind, const unsigned char* stored, std::size_t size) {
  std::size_t needed = 0;
  switch (kind) {
    case MDB_BYTE: needed = 1; break;
    case MDB_INT: needed = 2; break;
    case MDB_LONGINT:
    case MDB_FLOAT: needed = 4; break;
    case MDB_DOUBLE:
    case MDB_DATETIME: needed = 8; break;
    default: return {};
  }
  if (size < needed) return damagedValue();
  char number[8];
  std::memcpy(number, stored, needed);
  gchar* text = mdb_col_to_string(session_->handle(), number, 0, kind, static_cast<int>(needed));
  if (text == nullptr) return {};
  scratch_.assign(text);
  g_free(text);
  return scratch_;
}

bool TableScan::rowMatches() {
  for (const Test& test : tests_)
    if (value(sources_[test.source]) != test.value) return false;
  return true;
}

void TableScan::next() {
  if (atEnd_) return;
  if (!session_->isCurrentScan(scan_)) return finish();
  CNumberFormat numbers;
  while (walk_->next()) {
    ++rows_;
    if (!rowMatches()) continue;
    for (std::size_t i = 0; i < reads_.size(); ++i) values_[i].assign(value(sources_[reads_[i]]));
    return;
  }
  finish();
}

bool TableScan::readAt(std::uint32_t page, unsigned slot) {
  if (!walk_ || !session_->isCurrentScan(scan_)) return false;
  // Nothing read before counts: the row's memos are read as the first values of a scan.
  piecesTaken_.clear();
  ++rows_;
  if (!walk_->readAt(page, slot)) {
    finish();
    return false;
  }
  CNumberFormat numbers;
  atEnd_ = false;
  for (std::size_t i = 0; i < reads_.size(); ++i) values_[i].assign(value(sources_[reads_[i]]));
  return true;
}

void TableScan::finish() {
  atEnd_ = true;
  for (std::string& v : values_) v.clear();
}

const std::string& TableScan::text(std::size_t i) const {
  static const std::string kEmpty;
  return i < values_.size() ? values_[i] : kEmpty;
}

}  // namespace tomeferry::access::mdb
