#pragma once
// Character-level looks at GBK texts: a lead byte 0x81..0xFE and the byte after it are one
// character, so a trail byte is never taken for a character of its own; so are GB18030's four
// bytes for a character GBK lacks.
#include <cstddef>
#include <string_view>

namespace tomeferry::publish {

std::size_t gbkCharacterCount(std::string_view gbk);

// True when the text begins or ends with a blank: space, tab, a line break or the
// full-width space "　".
bool hasOuterBlanks(std::string_view gbk);

}  // namespace tomeferry::publish
