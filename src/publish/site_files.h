#pragma once
// The two files of an update site, notice.html and the catalogue package, as this tool writes
// them. Each begins with the tool's own mark; a file that begins with it counts as made by the
// tool and may be replaced without --force.
#include <string>
#include <string_view>

#include "publish/site_values.h"

namespace tomeferry::publish {

inline constexpr const char* kNoticeFileName = "notice.html";

// The notice page in GBK, declared as such, with the four fields in order between "qwer" markers.
std::string noticePage(const SiteValues& values);

// Piece 0 of the package: a line of text that says what the file is. It holds no separator.
inline constexpr std::string_view kPackageHeader = "Tomeferry catalogue package, made by tomeferry-publish\r\n";

// The beginning of every notice page the tool writes.
std::string_view noticePageMark();

// True when the file at `path` begins with `mark`.
bool fileBeginsWith(const std::string& path, std::string_view mark);

}  // namespace tomeferry::publish
