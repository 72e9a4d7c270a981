#include "ui/category_names.h"

#include "catalogue/catalogue_names.h"

namespace tomeferry::ui {

// Splits only at "\r\n", and always pushes the last piece, so "a\r\nb\r\n" gives {"a","b",""} and
// an empty text gives one empty line. A lone "\n" stays inside its line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> categoryNames() { return catalogue::names::categories(); }

}  // namespace tomeferry::ui
