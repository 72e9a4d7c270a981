#pragma once
// The program's texts are GBK, extended by GB18030 to every character; Qt's are Unicode.
// These are the only crossings.
#include <QString>
#include <string>

namespace tomeferry::ui {

QString fromGbk(const std::string& gbk);
// Every character kept, in the form the catalogue's texts take, so that a search for a title
// holding a character GBK lacks finds it.
std::string toGbk(const QString& text);

}  // namespace tomeferry::ui
