/*
 * Prepares mdbtools for the program's texts: a one-time environment reset, GBK conversions on an
 * open handle, and a scope that puts this thread in a shared C locale and restores the previous
 * locale when it ends.
 */
#include "platform/mdb_library.h"

#include <iconv.h>

#include <cstdlib>
#include <mutex>

namespace tomeferry::platform::mdb {
namespace {

constexpr char kGbk[] = "GBK";

locale_t cLocale() {
  // Made once, at the first call, and never freed, so every CNumberFormat on every thread shares
  // it.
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
  });
}

bool useGbkTexts(MdbHandle* handle) {
  mdb_iconv_close(handle);
  const char* stored = IS_JET3(handle) ? kGbk : "UCS-2LE";
  handle->iconv_in = iconv_open(kGbk, stored);
  handle->iconv_out = iconv_open(stored, kGbk);
  return handle->iconv_in != reinterpret_cast<iconv_t>(-1) && handle->iconv_out != reinterpret_cast<iconv_t>(-1);
}

CNumberFormat::CNumberFormat() : previous_(uselocale(cLocale())) {}

CNumberFormat::~CNumberFormat() { uselocale(previous_); }

}  // namespace tomeferry::platform::mdb
