#pragma once
// The search tests write their texts in UTF-8; the catalogue holds them in GB18030.
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

namespace tomeferry::search {

inline std::string gb(std::string_view utf8) { return platform::utf8ToGb18030(utf8); }

}  // namespace tomeferry::search
