#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/file_replace.h"
#include "platform/text_encoding.h"

namespace tomeferry::platform {
namespace {

// The reader's buffer is 10240 bytes, one of which holds the terminating zero.
constexpr std::size_t kMaxValueBytes = 10239;

// A file's text is read in code units: GBK bytes, or UTF-16 units for a file that Notepad
// saved as "Unicode" (little-endian, after the mark FF FE), as Windows reads both. A UTF-8
// mark means nothing to Windows' ANSI reader: such a file is read as bytes, mark included.
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

template <typename C>
using View = std::basic_string_view<C>;
template <typename C>
using Text = std::basic_string<C>;

template <typename C>
bool isBlank(C c) {
  return c == C(' ') || c == C('\t') || c == C('\v') || c == C('\f') || c == C('\r');
}

template <typename C>
View<C> trim(View<C> s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Letter case is ignored for ASCII letters only; the second byte of a GBK character may
// itself look like a letter and must keep its case, or two different characters would match.
template <typename C>
bool sameName(View<C> a, View<C> b) {
  using Unit = std::make_unsigned_t<C>;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<Unit>(a[i]);
    const auto y = static_cast<Unit>(b[i]);
    if (sizeof(C) == 1 && x >= 0x81 && x <= 0xFE && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    const auto lower = [](Unit c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

template <typename C>
struct Line {
  View<C> text;    // without its line ending
  View<C> ending;  // "\r\n", "\n" or "" for a last line without one
};

template <typename C>
std::vector<Line<C>> splitLines(View<C> content) {
  std::vector<Line<C>> lines;
  while (!content.empty()) {
    const auto lf = content.find(C('\n'));
    if (lf == View<C>::npos) {
      lines.push_back({content, {}});
      break;
    }
    const bool crlf = lf > 0 && content[lf - 1] == C('\r');
    const std::size_t textEnd = crlf ? lf - 1 : lf;
    lines.push_back({content.substr(0, textEnd), content.substr(textEnd, lf + 1 - textEnd)});
    content.remove_prefix(lf + 1);
  }
  return lines;
}

// The name of a "[name]" line, or nothing for other lines.
template <typename C>
std::optional<View<C>> sectionName(View<C> line) {
  line = trim(line);
  if (line.empty() || line.front() != C('[')) return std::nullopt;
  const auto close = line.find(C(']'));
  if (close == View<C>::npos) return std::nullopt;
  return trim(line.substr(1, close - 1));
}

template <typename C>
struct KeyLine {
  View<C> key;
  View<C> value;  // everything after the "=", untouched
};

template <typename C>
std::optional<KeyLine<C>> keyLine(View<C> line) {
  const auto eq = line.find(C('='));
  if (eq == View<C>::npos) return std::nullopt;
  return KeyLine<C>{trim(line.substr(0, eq)), line.substr(eq + 1)};
}

// The whole file; "" when there is none, nothing when it exists but cannot be read (no
// permission, a folder, a read error, or no regular file at all: a pipe would block).
std::optional<std::string> readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
  std::optional<std::string> content;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) content.emplace();
  char buf[8192];
  while (content) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) content.reset();
    if (n <= 0) break;
    content->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

// Where a key of a section lives in the file's lines.
struct Place {
  std::optional<std::size_t> section;  // index of the "[section]" line
  std::optional<std::size_t> key;      // index of the "key=value" line
  std::size_t lastOfSection = 0;       // last non-empty line of the section
};

template <typename C>
Place find(const std::vector<Line<C>>& lines, View<C> section, View<C> key) {
  Place place;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = sectionName(lines[i].text)) {
      if (inside) break;  // the first section of that name is the one read and written
      inside = sameName(*name, section);
      if (inside) place.section = place.lastOfSection = i;
      continue;
    }
    if (!inside) continue;
    if (!trim(lines[i].text).empty()) place.lastOfSection = i;
    if (const auto kv = keyLine(lines[i].text); kv && sameName(kv->key, key)) {
      place.key = i;
      break;
    }
  }
  return place;
}

// The value of `key` in `section`, blanks around it and one pair of quotes removed.
template <typename C>
View<C> lookUp(View<C> content, View<C> section, View<C> key) {
  const auto lines = splitLines(content);
  const Place place = find(lines, section, key);
  if (!place.key) return {};
  View<C> value = trim(keyLine(lines[*place.key].text)->value);
  if (value.size() >= 2 && (value.front() == C('"') || value.front() == C('\'')) && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// `content` with `key` in `section` set to `value`; every other line as it was.
template <typename C>
Text<C> withValue(View<C> content, View<C> section, View<C> key, View<C> value) {
  const auto lines = splitLines(content);
  // New lines follow the file's own line endings; a new file gets those of its home platform.
  const C crlf[] = {C('\r'), C('\n')};
  View<C> newline(crlf, 2);
  if (!lines.empty() && lines.front().ending.size() == 1) newline.remove_prefix(1);

  const Place place = find(lines, section, key);
  Text<C> out;
  out.reserve(content.size() + key.size() + value.size() + section.size() + 8);
  const auto appendKeyLine = [&] { out.append(key).append(1, C('=')).append(value).append(newline); };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line<C>& line = lines[i];
    if (place.key && i == *place.key) {
      // Keep the key as it is spelled in the file and the line's ending; replace the value.
      const auto eq = line.text.find(C('='));
      out.append(line.text.substr(0, eq + 1)).append(value).append(line.ending);
      continue;
    }
    out.append(line.text).append(line.ending);
    if (place.section && !place.key && i == place.lastOfSection) {
      if (line.ending.empty()) out.append(newline);
      appendKeyLine();
    }
  }
  if (!place.section) {
    if (!lines.empty() && lines.back().ending.empty()) out.append(newline);
    out.append(1, C('[')).append(section).append(1, C(']')).append(newline);
    appendKeyLine();
  }
  return out;
}

}  // namespace

std::string readProfileString(const std::string& path, const std::string& section, const std::string& key) {
  const auto content = readWhole(path);
  if (!content) return {};
  std::string value;
  if (content->starts_with(kUtf16Mark)) {
    const auto section16 = gbkToUtf16(section);
    const auto key16 = gbkToUtf16(key);
    if (!section16 || !key16) return {};
    const std::u16string units = littleEndianUnits(std::string_view(*content).substr(kUtf16Mark.size()));
    value = utf16ToGbk(lookUp<char16_t>(units, *section16, *key16));
  } else {
    value = lookUp<char>(*content, section, key);
  }
  if (value.size() > kMaxValueBytes) value.resize(kMaxValueBytes);
  return value;
}

bool writeProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
  // A value comes from a web page: a line break in it would add lines of its choosing
  // (another key, another section) to the file. Such a value is not written.
  for (const std::string* text : {&section, &key, &value}) {
    if (text->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
  }
  // A file that exists but cannot be read is not replaced by one holding only this key.
  const auto existing = readWhole(path);
  if (!existing) return false;
  if (!existing->starts_with(kUtf16Mark)) {
    return replaceFile(path, withValue<char>(*existing, section, key, value));
  }

  // A "Unicode" file stays one. A text is written only when it reads back as the same bytes:
  // bytes that are no character, or GB18030's euro sign (read back as GBK's 0x80), have no
  // faithful UTF-16 form, and are not written rather than written as something else.
  const auto faithful = [](const std::string& text) {
    auto units = gbkToUtf16(text);
    if (units && utf16ToGbk(*units) != text) units.reset();
    return units;
  };
  const auto section16 = faithful(section);
  const auto key16 = faithful(key);
  const auto value16 = faithful(value);
  if (!section16 || !key16 || !value16) return false;
  const std::string_view body = std::string_view(*existing).substr(kUtf16Mark.size());
  std::string out(kUtf16Mark);
  out += littleEndianBytes(withValue<char16_t>(littleEndianUnits(body), *section16, *key16, *value16));
  if (body.size() % 2 != 0) out += body.back();  // a stray last byte is not ours to drop
  return replaceFile(path, out);
}

}  // namespace tomeferry::platform
