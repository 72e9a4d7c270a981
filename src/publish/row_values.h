#pragma once
// A catalogue value as the checks look at it, in two forms with the same questions: the text a
// reader's program reads, or the UTF-16 units the file stores (read without conversion, for
// speed). Both answer as the reader would see the text.
#include <cstddef>
#include <string>
#include <string_view>

namespace tomeferry::publish {

class GbkValue {
 public:
  explicit GbkValue(std::string_view gbk) : text_(gbk) {}
  bool empty() const { return text_.empty(); }
  bool outerBlanks() const;
  bool webAddress() const;
  std::size_t unitsAtLeastCharacters() const { return text_.size(); }  // never fewer than the characters
  std::size_t characters() const;
  // 0..15: the category it names; -1 for none.
  int category() const;
  std::string_view bytes() const { return text_; }
  static std::string gbkFromBytes(std::string_view bytes) { return std::string(bytes); }

 private:
  std::string_view text_;
};

class StoredValue {
 public:
  // A lone surrogate (half a character, which only a damaged or hand-made file holds) reads
  // as the reader reads it, '?'.
  explicit StoredValue(std::u16string_view units);
  bool empty() const { return units().empty(); }
  bool outerBlanks() const;
  bool webAddress() const;
  std::size_t unitsAtLeastCharacters() const { return units().size(); }
  std::size_t characters() const;  // a surrogate pair is one character, as in GB18030
  int category() const;
  // Equal for two values exactly when the reader's texts are equal.
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(units().data()), units().size() * sizeof(char16_t)};
  }
  // bytes() of a value back to the reader's text.
  static std::string gbkFromBytes(std::string_view bytes);

 private:
  std::u16string_view units() const { return repaired_ ? std::u16string_view(repairedUnits_) : stored_; }

  std::u16string_view stored_;
  bool repaired_ = false;
  std::u16string repairedUnits_;  // only for a value with a lone surrogate
};

}  // namespace tomeferry::publish
