#include "access/stored_text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tomeferry::access {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// GB18030's bytes of every unit of the Basic Multilingual Plane, surrogates aside, taken from
// the very conversion the reader uses (glibc's), once: a unit it refuses reads '?' there.
class UnitTable {
 public:
  UnitTable() {
    bytes_.fill('?');
    lengths_.fill(1);
    std::fill(lengths_.begin() + 0xD800, lengths_.begin() + 0xE000, 0);
    iconv_t cd = iconv_open("GB18030", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    // One call for a whole run of units; the output is cut into characters by GB18030's own
    // shape (one byte below 0x80, four when the second byte is a digit, else two).
    convertRun(cd, 0x0000, 0xD800);
    convertRun(cd, 0xE000, 0x10000);
    iconv_close(cd);
  }

  // Writes the unit's bytes at `out` (room for four) and returns how many they are; 0, with
  // nothing written that counts, for half of a character beyond the plane.
  std::size_t write(char16_t unit, char* out) const {
    std::memcpy(out, &bytes_[unit], 4);
    return lengths_[unit];
  }

 private:
  void convertRun(iconv_t cd, std::uint32_t from, std::uint32_t to) {
    std::string in;
    for (std::uint32_t unit = from; unit < to; ++unit) {
      in += static_cast<char>(unit & 0xFF);
      in += static_cast<char>(unit >> 8);
    }
    std::string outBuffer(in.size() * 2 + 16, '\0');
    std::uint32_t unit = from;
    char* src = in.data();
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* dst = outBuffer.data();
      std::size_t dstLeft = outBuffer.size();
      const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
      const int err = errno;
      // Everything written stands for the units converted before the stop.
      const auto* o = reinterpret_cast<const unsigned char*>(outBuffer.data());
      const auto* end = reinterpret_cast<const unsigned char*>(dst);
      while (o < end) {
        std::size_t length = o[0] < 0x80 ? 1 : (end - o >= 2 && o[1] >= 0x30 && o[1] <= 0x39) ? 4 : 2;
        std::uint32_t packed = 0;
        for (std::size_t i = 0; i < length; ++i) packed |= static_cast<std::uint32_t>(o[i]) << (8 * i);
        bytes_[unit] = packed;
        lengths_[unit] = static_cast<std::uint8_t>(length);
        ++unit;
        o += length;
      }
      if (rc != static_cast<std::size_t>(-1) || err != EILSEQ) break;
      // A unit the conversion refuses keeps its '?'.
      ++unit;
      src += 2;
      srcLeft -= 2;
    }
  }

  std::array<std::uint32_t, 0x10000> bytes_{};
  std::array<std::uint8_t, 0x10000> lengths_{};  // apart, so that a run of text touches less memory
};

// A character beyond the plane: GB18030 numbers them in order, four bytes each, from 90 30 81 30.
void writeSupplementary(char32_t c, char* out) {
  std::uint32_t n = c - 0x10000;
  out[3] = static_cast<char>(0x30 + n % 10);
  n /= 10;
  out[2] = static_cast<char>(0x81 + n % 126);
  n /= 126;
  out[1] = static_cast<char>(0x30 + n % 10);
  n /= 10;
  out[0] = static_cast<char>(0x90 + n);
}

// `count` units read by `unitAt` into `out` (room for four bytes a unit); the length written.
template <typename UnitAt>
std::size_t writeUnits(const UnitTable& table, std::size_t count, UnitAt unitAt, char* out) {
  char* at = out;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unitAt(i);
    const std::size_t written = table.write(unit, at);
    if (written != 0) {
      at += written;
    } else if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(unitAt(i + 1))) {
      writeSupplementary(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00), at);
      at += 4;
      ++i;
    } else {
      *at++ = '?';  // half a character
    }
  }
  return static_cast<std::size_t>(at - out);
}

}  // namespace

void expandCompressedText(const unsigned char* bytes, std::size_t size, std::u16string& out) {
  bool compressed = true;
  for (std::size_t i = 0; i < size;) {
    if (bytes[i] == 0) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      out.push_back(bytes[i++]);
    } else if (i + 1 < size) {
      out.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
      i += 2;
    } else {
      break;
    }
  }
}

std::size_t storedTextInto(const unsigned char* bytes, std::size_t size, char* out) {
  static const UnitTable& table = *new UnitTable;  // built at first use, kept for the program's life
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    thread_local std::u16string expanded;
    expanded.clear();
    expandCompressedText(bytes + 2, size - 2, expanded);  // at most one unit a byte
    return writeUnits(
        table, expanded.size(), [&](std::size_t i) { return expanded[i]; }, out);
  }
  if (size % 2 != 0) return kNotTaken;
  return writeUnits(
      table, size / 2, [&](std::size_t i) { return static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); }, out);
}

bool appendStoredText(const unsigned char* bytes, std::size_t size, std::string& out) {
  const std::size_t old = out.size();
  out.resize(old + 4 * size);
  const std::size_t written = storedTextInto(bytes, size, out.data() + old);
  out.resize(written == kNotTaken ? old : old + written);
  return written != kNotTaken;
}

}  // namespace tomeferry::access
