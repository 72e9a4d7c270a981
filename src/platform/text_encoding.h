#pragma once
// Every text of the program is a GBK byte string, extended to the whole of Unicode as GB18030
// extends GBK: GBK's own bytes unchanged, every other character in GB18030's two or four bytes,
// so that texts stay compared byte for byte and a character GBK lacks is still itself. Access 97
// catalogues hand over the bytes of code page 936 as stored, but for its euro sign, the single
// byte 0x80, which GB18030 lacks: it arrives as GB18030's A2 E3. A lone 0x80 (a version file
// Windows wrote) still reads as the euro sign. These convert at the edges
// (display, input, the desktop opener, "Unicode" profile files). The notice page and the version
// file stay GBK, as their formats say: what is written there comes through utf8ToGbk.
#include <optional>
#include <string>
#include <string_view>

namespace tomeferry::platform {

// A text to UTF-8: GBK, GB18030, and a lone 0x80 as the euro sign; other bytes become U+FFFD.
std::string gbkToUtf8(std::string_view gbk);
// UTF-8 to GBK alone, for the files whose format is GBK; characters GBK cannot hold become '?'.
std::string utf8ToGbk(std::string_view utf8);
// UTF-8 to a text, every character kept (GB18030); broken UTF-8 becomes '?'. The catalogue's
// Jet 4 texts arrive in the same form, so what is typed compares equal to what is stored.
std::string utf8ToGb18030(std::string_view utf8);

// UTF-16 code units to a text as the catalogue reader converts Jet 4's: GB18030, a lone
// surrogate (half a character) becoming '?'.
std::string utf16ToGb18030(std::u16string_view utf16);

// UTF-16 code units (files saved as "Unicode" on Windows) to a text and back, so that a text
// survives the round trip: characters GBK holds in GBK (the euro sign as 0x80), the others in
// GB18030; lone surrogates become '?'.
std::string utf16ToGbk(std::u16string_view utf16);
// A text to UTF-16 code units; nothing when it holds bytes that are no character.
std::optional<std::u16string> gbkToUtf16(std::string_view gbk);

// UTF-16 code units as little-endian bytes, whatever the machine's own byte order, and back
// (a stray last byte is left out).
std::string littleEndianBytes(std::u16string_view units);
std::u16string littleEndianUnits(std::string_view bytes);

}  // namespace tomeferry::platform
