/*
 * Gives the catalogue's table, column and category names as GBK bytes, converted from the UTF-8
 * written here by platform::utf8ToGbk and kept in function-local statics. Callers get references
 * that stay valid for the program's life and compare byte for byte with the file's own texts.
 */
#include "catalogue/catalogue_names.h"

#include "platform/text_encoding.h"

namespace tomeferry::catalogue::names {

// Each name is converted once, on first use; static initialisation is thread-safe.
const std::string& table() {
  static const std::string name = platform::utf8ToGbk("书库");
  return name;
}
const std::string& title() {
  static const std::string name = platform::utf8ToGbk("书名");
  return name;
}
const std::string& author() {
  static const std::string name = platform::utf8ToGbk("作者");
  return name;
}
const std::string& size() {
  static const std::string name = platform::utf8ToGbk("大小");
  return name;
}
const std::string& category() {
  static const std::string name = platform::utf8ToGbk("类型");
  return name;
}
const std::string& downloadAddress() {
  static const std::string name = platform::utf8ToGbk("下载地址");
  return name;
}

// The sixteen categories are converted together by one lambda, run at the first call; the vector
// keeps the order of the list written here.
const std::vector<std::string>& categories() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> gbk;
    for (const char* name : {"玄幻", "奇幻", "武侠", "仙侠", "都市", "言情", "历史", "军事", "游戏", "竞技", "科幻",
                             "灵异", "女生", "剧本", "名著", "经典"})
      gbk.push_back(platform::utf8ToGbk(name));
    return gbk;
  }();
  return names;
}

}  // namespace tomeferry::catalogue::names
