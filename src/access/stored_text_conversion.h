#pragma once
// Jet 4's stored texts to the program's texts without a conversion call per value: reading a
// catalogue of a million books makes millions of them. Gives exactly the bytes the catalogue
// reader's own conversion gives (GB18030; a lone surrogate becomes '?').
#include <cstddef>
#include <string>

namespace tomeferry::access {

// Jet 4's compressed text (what follows its FF FE mark) expanded to UTF-16 code units, as
// mdbtools expands it for the reader: a zero byte switches between one byte per unit and two.
void expandCompressedText(const unsigned char* bytes, std::size_t size, std::u16string& out);

// Appends the text that the stored value `bytes` (a Jet 4 Text value as it lies in its row,
// Unicode-compressed or not) reads as. False, with `out` as it was, for a value this way does
// not take (an odd number of bytes): the caller converts that one as the reader does.
bool appendStoredText(const unsigned char* bytes, std::size_t size, std::string& out);

// The same into `out`, which has room for 4 * `size` bytes; returns the length written, or
// kNotTaken for a value this way does not take.
inline constexpr std::size_t kNotTaken = static_cast<std::size_t>(-1);
std::size_t storedTextInto(const unsigned char* bytes, std::size_t size, char* out);

}  // namespace tomeferry::access
