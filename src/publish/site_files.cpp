/*
 * Writes the notice page and recognises files this tool made: noticePage builds the page from GBK
 * values after noticePageMark(), and fileBeginsWith compares a file's first bytes with such a
 * mark.
 */
#include "publish/site_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/text_encoding.h"

namespace tomeferry::publish {

std::string_view noticePageMark() {
  return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\">\r\n"
         "<meta name=\"generator\" content=\"tomeferry-publish\">\r\n";
}

std::string noticePage(const SiteValues& values) {
  // The values are already GBK (SiteValues), so only the fixed UTF-8 labels go through the
  // conversion.
  const auto gbk = [](const char* utf8) { return platform::utf8ToGbk(utf8); };
  // The labels stay outside the markers; a reader takes only the texts between them.
  std::string page(noticePageMark());
  page += gbk("<title>Tomeferry 更新</title>\r\n</head>\r\n<body>\r\n<h1>Tomeferry 更新</h1>\r\n");
  page += gbk("<p>软件版本：qwer") + values.programVersion + "qwer</p>\r\n";
  page += gbk("<p>软件下载：qwer") + values.programUrl + "qwer</p>\r\n";
  page += gbk("<p>书库版本：qwer") + values.catalogueVersion + "qwer</p>\r\n";
  page += gbk("<p>书库更新包：qwer") + values.packageUrl + "qwer</p>\r\n";
  page += "</body>\r\n</html>\r\n";
  return page;
}

bool fileBeginsWith(const std::string& path, std::string_view mark) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string head(mark.size(), '\0');
  std::size_t got = 0;
  // Loops because read may return fewer bytes than asked; an error or end of file stops early, and
  // the size test then makes a file shorter than the mark count as not the tool's.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == head.size() && head == mark;
}

}  // namespace tomeferry::publish
