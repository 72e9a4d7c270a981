#include "platform/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tomeferry::platform {
namespace {

// One conversion direction. iconv descriptors carry shift state and must not be shared
// between threads, so every thread keeps its own pair (the refresh worker converts too).
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in`; at a byte run it cannot take, `onBad` appends the replacement and
  // returns how many input bytes to skip.
  template <typename OnBad>
  std::string run(std::string_view in, OnBad onBad) {
    std::string out;
    if (!ok()) return out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    while (srcLeft > 0) {
      char* dst = out.data() + used;
      std::size_t dstLeft = out.size() - used;
      std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      int err = errno;
      used = out.size() - dstLeft;
      if (rc != static_cast<std::size_t>(-1)) break;
      if (err == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      // EILSEQ: replace the bad run and go on after it. EINVAL: the text ends in the middle
      // of a character, which is replaced once.
      out.resize(used);
      std::size_t skip = onBad(std::string_view(src, srcLeft), out);
      if (err == EINVAL) skip = srcLeft;
      src += skip;
      srcLeft -= skip;
      used = out.size();
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      if (out.size() < used + srcLeft * 2 + 16) out.resize(used + srcLeft * 2 + 16);
    }
    out.resize(used);
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence at the start of `s` when it is well formed, else 0.
std::size_t utf8SequenceLength(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  std::size_t len = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
  if (len == 0 || len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return len;
}

// Code page 936's single byte 0x80, the euro sign: GB18030 has the sign elsewhere and no
// single byte 0x80 at all.
constexpr unsigned char kEuroByte = 0x80;
constexpr char kEuroUtf8[] = "\xE2\x82\xAC";

// For UTF-8 a converter cannot take: one '?' for a whole character, or for one stray byte.
std::size_t questionMarkForCharacter(std::string_view rest, std::string& out) {
  out += '?';
  std::size_t len = utf8SequenceLength(rest);
  return len == 0 ? std::size_t{1} : len;
}

}  // namespace

std::string gbkToUtf8(std::string_view gbk) {
  // GB18030 reads every GBK character as GBK does, and the rest of Unicode besides.
  thread_local Converter converter("UTF-8", "GB18030");
  return converter.run(gbk, [](std::string_view rest, std::string& out) {
    // U+FFFD for a bad byte; the next byte may start a valid character again
    out += static_cast<unsigned char>(rest.front()) == kEuroByte ? kEuroUtf8 : "\xEF\xBF\xBD";
    return std::size_t{1};
  });
}

std::string utf8ToGbk(std::string_view utf8) {
  thread_local Converter converter("GBK", "UTF-8");
  return converter.run(utf8, questionMarkForCharacter);
}

std::string utf8ToGb18030(std::string_view utf8) {
  thread_local Converter converter("GB18030", "UTF-8");
  return converter.run(utf8, questionMarkForCharacter);
}

}  // namespace tomeferry::platform

namespace tomeferry::platform {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// How many bytes of `rest` (UTF-16 little-endian) make its first character: a whole surrogate
// pair, or one unit.
std::size_t firstCharacterBytes(std::string_view rest) {
  const std::u16string units = littleEndianUnits(rest.substr(0, 4));
  const bool pair = units.size() == 2 && isHighSurrogate(units[0]) && isLowSurrogate(units[1]);
  return std::min(rest.size(), std::size_t{pair ? 4u : 2u});
}

}  // namespace

std::string littleEndianBytes(std::u16string_view units) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::u16string littleEndianUnits(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return units;
}

std::string utf16ToGb18030(std::u16string_view utf16) {
  thread_local Converter converter("GB18030", "UTF-16LE");
  return converter.run(littleEndianBytes(utf16), [](std::string_view rest, std::string& out) {
    out += '?';  // only a lone surrogate gets here
    return std::min(rest.size(), std::size_t{2});
  });
}

std::string utf16ToGbk(std::u16string_view utf16) {
  thread_local Converter converter("GBK", "UTF-16LE");
  return converter.run(littleEndianBytes(utf16), [](std::string_view rest, std::string& out) {
    // A character GBK lacks, or a lone surrogate, which becomes '?' there.
    const std::size_t bytes = firstCharacterBytes(rest);
    out += utf16ToGb18030(littleEndianUnits(rest.substr(0, bytes)));
    return bytes;
  });
}

std::optional<std::u16string> gbkToUtf16(std::string_view gbk) {
  thread_local Converter converter("UTF-16LE", "GB18030");
  bool valid = true;
  const std::string bytes = converter.run(gbk, [&](std::string_view rest, std::string& out) {
    if (static_cast<unsigned char>(rest.front()) == kEuroByte) {
      out += "\xAC\x20";  // U+20AC
      return std::size_t{1};
    }
    valid = false;
    return rest.size();
  });
  if (!valid) return std::nullopt;
  return littleEndianUnits(bytes);
}

}  // namespace tomeferry::platform
