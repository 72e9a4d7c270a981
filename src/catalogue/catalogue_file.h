#pragma once
#include <string>

namespace tomeferry::catalogue {

// "data/db1.mdb" under the program directory.
std::string catalogueFilePath(const std::string& programDir);

// True when the file at `path` opens as an Access catalogue holding the table 书库, all of
// whose rows and all of whose values of 书名, 作者, 大小, 类型 and 下载地址 (memos whole) read
// whole as the listing, the searches and the address lookup read them: a file cut short,
// damaged on the way or made to crash or hang a reader is not a catalogue.
// Safe to call on any thread.
bool isCatalogueFile(const std::string& path);

}  // namespace tomeferry::catalogue
