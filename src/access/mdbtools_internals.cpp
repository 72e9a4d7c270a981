#include "access/mdbtools_internals.h"

#include <iconv.h>

#include <cstdlib>
#include <mutex>

namespace tomeferry::access::mdb {
namespace {

constexpr char kGbk[] = "GBK";

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

void neutraliseEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    unsetenv("MDBOPTS");
    unsetenv("MDBPATH");
    setenv("MDBICONV", kGbk, 1);
    setenv("MDB_JET3_CHARSET", kGbk, 1);
    // mdbtools reads its options once, unguarded, at their first use: here, on this one thread,
    // so that threads opening files later only read them.
    mdb_get_option(MDB_DEBUG_LIKE);
  });
}

bool useGbkTexts(MdbHandle* handle) {
  mdb_iconv_close(handle);
  if (IS_JET3(handle)) {
    // Latin-1 to Latin-1 copies every byte as it is.
    handle->iconv_in = iconv_open("ISO-8859-1", "ISO-8859-1");
    handle->iconv_out = iconv_open("ISO-8859-1", "ISO-8859-1");
  } else {
    // UTF-16, not UCS-2: a character beyond the BMP is a surrogate pair, which UCS-2 refuses.
    handle->iconv_in = iconv_open("GB18030", "UTF-16LE");
    handle->iconv_out = iconv_open("UTF-16LE", "GB18030");
  }
  return handle->iconv_in != reinterpret_cast<iconv_t>(-1) && handle->iconv_out != reinterpret_cast<iconv_t>(-1);
}

CNumberFormat::CNumberFormat() : previous_(uselocale(cLocale())) {}

CNumberFormat::~CNumberFormat() { uselocale(previous_); }

}  // namespace tomeferry::access::mdb
