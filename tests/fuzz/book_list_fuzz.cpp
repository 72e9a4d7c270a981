// Feeds the book list reader of tomeferry-publish build arbitrary bytes, as TSV or CSV (the
// first byte chooses), handed over in pieces of varying size so that characters, quotes and line
// breaks fall across the reader's refills. Every record goes through the row checks; a list
// they pass is written as a catalogue into a file in memory. Whatever the bytes, the reader must
// end with records or a one-line BookListError, never crash, hang or read outside its buffers;
// every field it hands out must be UTF-8, and lines must only go forward.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "publish/access_catalogue_writer.h"
#include "publish/book_list.h"
#include "publish/book_rows.h"

namespace {

using namespace tomeferry::publish;

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const BookListFormat format = data[0] & 1 ? BookListFormat::Csv : BookListFormat::Tsv;
  const std::size_t piece = 1 + data[1] % 64;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  std::size_t left = size - 2;
  ByteSource source = [&](char* buffer, std::size_t room) {
    const std::size_t n = std::min({room, left, piece});
    std::memcpy(buffer, bytes, n);
    bytes += n;
    left -= n;
    return n;
  };
  BookRowChecks checks(3, data[0] & 2);
  BookColumns columns;
  try {
    BookListReader reader(source, format);
    if (!reader.next()) return 0;
    columns = columnsFromHeader(reader.fields(), reader.line());
    std::uint64_t line = reader.line();
    while (reader.next()) {
      if (reader.line() <= line) std::abort();
      line = reader.line();
      for (std::string_view field : reader.fields())
        if (!validUtf8(field)) std::abort();
      checks.row(reader.line(), reader.fields(), columns);
    }
  } catch (const BookListError& e) {
    if (std::strchr(e.what(), '\n')) std::abort();
    return 0;
  }
  checks.finish(columns);
  if (!checks.errors.empty()) return 0;
  // The same bytes again, into a catalogue.
  const int fd = ::memfd_create("catalogue", 0);
  if (fd < 0) return 0;
  {
    bytes = reinterpret_cast<const char*>(data + 2);
    left = size - 2;
    AccessCatalogueWriter writer(fd, checks.memoAddress());
    BookListReader reader(source, format);
    reader.next();
    std::u16string units[kBookColumns];
    while (reader.next()) {
      rowUnits(reader.fields(), columns, units);
      const BookRow row = {units[0], units[1], units[2], units[3], units[4]};
      writer.add(row);
    }
    writer.finish();
    if (writer.rows() != checks.rows()) std::abort();
  }
  ::close(fd);
  return 0;
}
