#pragma once
// Just enough JSON to write the tool's reports: values are built in order and written once.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tomeferry::publish {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<std::pair<std::string, Json>>;  // keys keep their order

  Json() : value_(nullptr) {}
  Json(bool b) : value_(b) {}
  Json(int n) : value_(static_cast<std::int64_t>(n)) {}
  Json(long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(long long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(unsigned long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(unsigned long long n) : value_(static_cast<std::int64_t>(n)) {}
  Json(double d) : value_(d) {}
  Json(const char* s) : value_(std::string(s)) {}
  Json(std::string s) : value_(std::move(s)) {}
  Json(Array a) : value_(std::move(a)) {}
  Json(Object o) : value_(std::move(o)) {}

  static Json array() { return Json(Array{}); }
  static Json object() { return Json(Object{}); }

  // Appends to an array.
  Json& push(Json value);
  // Sets a key of an object (a new key goes last).
  Json& set(const std::string& key, Json value);

  // Strings are written as UTF-8; bytes that are not UTF-8 become U+FFFD, so the result is
  // always valid JSON whatever a file name or a server holds.
  std::string dump() const;

 private:
  void write(std::string& out) const;
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_;
};

// `text` with every byte run that is not UTF-8 replaced by U+FFFD.
std::string validUtf8(const std::string& text);

}  // namespace tomeferry::publish
