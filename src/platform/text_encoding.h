#pragma once
// Every text of the program is a GBK byte string; these convert at the edges
// (display, input, the desktop opener).
#include <optional>
#include <string>
#include <string_view>

namespace tomeferry::platform {

// GBK bytes to UTF-8; bytes that are not valid GBK become U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// UTF-8 to GBK; characters GBK cannot hold become '?'.
std::string utf8ToGbk(std::string_view utf8);

// UTF-16 code units (files saved as "Unicode" on Windows) to GBK; characters GBK cannot hold,
// and lone surrogates, become '?'.
std::string utf16ToGbk(std::u16string_view utf16);
// GBK to UTF-16 code units; nothing when the text is not valid GBK.
std::optional<std::u16string> gbkToUtf16(std::string_view gbk);

// UTF-16 code units as little-endian bytes, whatever the machine's own byte order, and back
// (a stray last byte is left out).
std::string littleEndianBytes(std::u16string_view units);
std::u16string littleEndianUnits(std::string_view bytes);

}  // namespace tomeferry::platform
