/*
 * Turns the four values typed on the command line into the GBK SiteValues a notice page carries,
 * refusing each value the page or a reader would misread. siteValuesFromCommandLine converts all
 * four first, then runs the page checks on all, the version checks on the two versions and the URL
 * checks on the two addresses; the first failing check throws UsageError naming its option.
 * packageFileName is also called there for its checks alone, so a package URL without a usable
 * file name is refused at the same point.
 */
#include "publish/site_values.h"

#include <algorithm>

#include "platform/opener.h"
#include "platform/text_encoding.h"
#include "publish/command_line.h"

namespace tomeferry::publish {
namespace {

constexpr std::string_view kMarker = "qwer";

std::string toGbk(const std::string& option, const std::string& utf8) {
  const std::string gbk = platform::utf8ToGbk(utf8);
  // A character GBK cannot hold does not survive the round trip back to UTF-8, so a mismatch means
  // the value would change on the page.
  if (platform::gbkToUtf8(gbk) != utf8) throw UsageError(option + " holds characters that GBK cannot hold");
  return gbk;
}

// What makes any value unusable on the page.
void checkPageValue(const std::string& option, const std::string& gbk) {
  if (gbk.find_first_of("\r\n") != std::string::npos)
    throw UsageError(option + " holds a line break, which would break the notice page");
  // The page's fields are read as the text between two markers (see noticePage), so the marker
  // inside a value would cut its field short.
  if (gbk.find(kMarker) != std::string::npos)
    throw UsageError(option + " holds \"qwer\", which would end its field early on the notice page");
  if (gbk.find_first_of("<>") != std::string::npos)
    throw UsageError(option + " holds \"<\" or \">\", which a browser would take for markup");
}

// A reader records versions in ini.ini, whose reader drops surrounding blanks and one pair of
// quotes: such a version would never equal itself again, and the update would repeat at every start.
void checkVersion(const std::string& option, const std::string& gbk) {
  if (gbk.empty())
    throw UsageError(option + " is empty: it would equal a reader's missing version and never count as new");
  // CR and LF are not in this set because checkPageValue, which runs first, has already refused
  // them.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  if (blank(gbk.front()) || blank(gbk.back()))
    throw UsageError(option + " begins or ends with a blank, which a reader's version file drops");
  // A lone quote passes; only a value that begins and ends with the same quote character, like
  // "1.2" or '1.2', is refused.
  if (gbk.size() >= 2 && (gbk.front() == '"' || gbk.front() == '\'') && gbk.back() == gbk.front())
    throw UsageError(option + " is in quotes, which a reader's version file drops");
}

void checkUrl(const std::string& option, const std::string& url, bool packageUrl) {
  const bool web = packageUrl ? platform::startsWithIgnoringAsciiCase(url, "http://") ||
                                    platform::startsWithIgnoringAsciiCase(url, "https://")
                              : platform::isWebAddress(url);
  if (!web)
    throw UsageError(option + " \"" + url + "\" is not " +
                     (packageUrl ? "an http:// or https:// address" : "an http://, https:// or ftp:// address") +
                     (packageUrl ? ", the only kinds a reader downloads" : ", the only kinds a reader opens"));
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F)
      throw UsageError(option + " holds a blank or control character; write it as %20 and the like");
    if (c >= 0x80) throw UsageError(option + " holds characters beyond ASCII; write them percent-encoded");
  }
  // A reader's HTTP library refuses an address without a host; a browser opens nothing.
  const std::size_t authority = url.find("://") + 3;
  std::string host = url.substr(authority, url.find_first_of("/?#", authority) - authority);
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  if (host.empty() || host == "[]") throw UsageError(option + " \"" + url + "\" names no host");
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

SiteValues siteValuesFromCommandLine(const std::string& programVersion, const std::string& programUrl,
                                     const std::string& catalogueVersion, const std::string& packageUrl) {
  SiteValues values{toGbk("--program-version", programVersion), toGbk("--program-url", programUrl),
                    toGbk("--catalogue-version", catalogueVersion), toGbk("--package-url", packageUrl)};
  checkPageValue("--program-version", values.programVersion);
  checkPageValue("--program-url", values.programUrl);
  checkPageValue("--catalogue-version", values.catalogueVersion);
  checkPageValue("--package-url", values.packageUrl);
  checkVersion("--program-version", values.programVersion);
  checkVersion("--catalogue-version", values.catalogueVersion);
  checkUrl("--program-url", values.programUrl, false);
  checkUrl("--package-url", values.packageUrl, true);
  packageFileName(values.packageUrl);
  return values;
}

std::string packageFileName(const std::string& packageUrl) {
  std::string path = packageUrl.substr(0, packageUrl.find_first_of("?#"));
  const std::size_t scheme = path.find("://");
  const std::size_t pathStart = scheme == std::string::npos ? std::string::npos : path.find('/', scheme + 3);
  const std::string segment = pathStart == std::string::npos ? std::string() : path.substr(path.rfind('/') + 1);
  std::string name;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    // A '%' decodes only when two hex digits follow it; otherwise it is kept as written, so a%2
    // stays a%2 while a%41 becomes aA.
    if (segment[i] == '%' && i + 2 < segment.size() && hexValue(segment[i + 1]) >= 0 && hexValue(segment[i + 2]) >= 0) {
      name += static_cast<char>(hexValue(segment[i + 1]) * 16 + hexValue(segment[i + 2]));
      i += 2;
    } else {
      name += segment[i];
    }
  }
  const std::string quotedUrl = "--package-url \"" + packageUrl + "\"";
  if (name.empty()) throw UsageError(quotedUrl + " names no file: its path must end in the package's file name");
  // The segment is named as written: decoded, a %00 would end the message there.
  if (name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    throw UsageError(quotedUrl + " ends in \"" + segment + "\", which cannot be a file name");
  if (name == "notice.html") throw UsageError(quotedUrl + " names notice.html, the notice page's own file");
  return name;
}

}  // namespace tomeferry::publish
