#pragma once
#include <cstddef>
#include <string>

namespace tomeferry::access {

// Jet 4's compressed text (what follows its FF FE mark) expanded to UTF-16 code units, as
// mdbtools expands it for the reader: a zero byte switches between one byte per unit and two.
void expandCompressedText(const unsigned char* bytes, std::size_t size, std::u16string& out);

}  // namespace tomeferry::access
