#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/profile_file.h"
#include "test_files.h"

namespace tomeferry::platform {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// GBK names as the version file holds them.
const std::string kSection = "\xC5\xE4\xD6\xC3";            // 配置
const std::string kVersion = "\xB0\xE6\xB1\xBE";            // 版本
const std::string kCatalogue = "\xBF\xE2\xB0\xE6\xB1\xBE";  // 库版本

// A file as Notepad saves it as "Unicode": the mark FF FE, then UTF-16 little-endian.
std::string unicodeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kSecondEdition = "\xB5\xDA\xB6\xFE\xB0\xE6";  // 第二版 (GBK)

struct ReadCase {
  const char* name;
  std::string content;
  std::string section;
  std::string key;
  std::string value;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileReadTest, FindsTheValue) {
  TempDir dir;
  writeFile(dir / "ini.ini", GetParam().content);
  EXPECT_EQ(readProfileString((dir / "ini.ini").string(), GetParam().section, GetParam().key), GetParam().value);
}

const std::string kWindowsFile = "[" + kSection + "]\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=15\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileReadTest,
    ::testing::Values(
        ReadCase{"WindowsFile", kWindowsFile, kSection, kCatalogue, "15"},
        ReadCase{"WindowsFileOtherKey", kWindowsFile, kSection, kVersion, "1.2"},
        ReadCase{"UnixLineEnds", "[" + kSection + "]\n" + kCatalogue + "=15\n", kSection, kCatalogue, "15"},
        ReadCase{"NoLastLineEnd", "[" + kSection + "]\r\n" + kCatalogue + "=15", kSection, kCatalogue, "15"},
        ReadCase{"BlanksAroundValue", "[" + kSection + "]\r\n" + kCatalogue + "= 15 \t\r\n", kSection, kCatalogue,
                 "15"},
        ReadCase{"BlanksAroundNames", "  [ " + kSection + " ]\r\n  " + kCatalogue + " =15\r\n", kSection, kCatalogue,
                 "15"},
        ReadCase{"DoubleQuotes", "[s]\r\nk=\" 1.2 \"\r\n", "s", "k", " 1.2 "},
        ReadCase{"SingleQuotes", "[s]\r\nk='x'\r\n", "s", "k", "x"},
        ReadCase{"OnlyOnePairOfQuotes", "[s]\r\nk=\"\"x\"\"\r\n", "s", "k", "\"x\""},
        ReadCase{"UnmatchedQuotes", "[s]\r\nk=\"x'\r\n", "s", "k", "\"x'"},
        ReadCase{"LoneQuote", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        ReadCase{"LetterCaseIgnored", "[Config]\r\nVersion=2\r\n", "CONFIG", "version", "2"},
        ReadCase{"GbkTrailBytesKeepTheirCase", "[s]\r\n\x81\x41=1\r\n", "s", "\x81\x61", ""},
        ReadCase{"OtherSectionsAndKeys",
                 "; comment\r\n[other]\r\n" + kCatalogue + "=99\r\n\r\n[" + kSection + "]\r\nx=1\r\n" + kCatalogue +
                     "=15\r\n[later]\r\n" + kCatalogue + "=77\r\n",
                 kSection, kCatalogue, "15"},
        ReadCase{"KeyOfALaterSectionNotTaken", "[" + kSection + "]\r\nx=1\r\n[b]\r\n" + kCatalogue + "=7\r\n", kSection,
                 kCatalogue, ""},
        ReadCase{"MissingSection", "[other]\r\n" + kCatalogue + "=15\r\n", kSection, kCatalogue, ""},
        ReadCase{"MissingKey", "[" + kSection + "]\r\n" + kVersion + "=1\r\n", kSection, kCatalogue, ""},
        ReadCase{"EmptyValue", "[s]\r\nk=\r\n", "s", "k", ""},
        ReadCase{"EqualsInValue", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
        ReadCase{"FirstOfTwoKeys", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        ReadCase{"LongValueCut", "[s]\r\nk=" + std::string(20000, 'v') + "\r\n", "s", "k", std::string(10239, 'v')},
        ReadCase{"ValueAtTheLimit", "[s]\r\nk=" + std::string(10239, 'v') + "\r\n", "s", "k", std::string(10239, 'v')},
        // Values of a "Unicode" file reach the program in GBK, as Windows' ANSI reader gives them.
        ReadCase{"UnicodeFile", unicodeFile(u"[配置]\r\n版本=1.2\r\n库版本=第二版\r\n"), kSection, kVersion, "1.2"},
        ReadCase{"UnicodeFileChineseValue", unicodeFile(u"[配置]\r\n版本=1.2\r\n库版本=第二版\r\n"), kSection,
                 kCatalogue, kSecondEdition},
        ReadCase{"UnicodeFileUnixEndsBlanksQuotesCase", unicodeFile(u"[Config]\n  Version = \"1.2\" \n"), "CONFIG",
                 "version", "1.2"},
        // Characters GBK lacks in GB18030, the euro sign as GBK has it, half a character as '?'.
        ReadCase{"UnicodeCharactersGbkLacks", unicodeFile(u"[s]\r\nk=a😀\uE000b\r\n"), "s", "k",
                 "a\x94\x39\xFC\x36\xAA\xA1"
                 "b"},
        ReadCase{"UnicodeEuroSign", unicodeFile(u"[s]\r\nk=1€\r\n"), "s", "k", "1\x80"},
        ReadCase{"UnicodeLoneSurrogate", unicodeFile(std::u16string(u"[s]\r\nk=a") + char16_t(0xD83D) + u"\r\n"), "s",
                 "k", "a?"},
        ReadCase{"UnicodeMarkAlone", "\xFF\xFE", kSection, kCatalogue, ""},
        // Windows' ANSI reader knows no UTF-8 mark: it is part of the first line.
        ReadCase{"Utf8MarkHidesTheFirstSection", kUtf8Mark + "[" + kSection + "]\r\n" + kCatalogue + "=15\r\n",
                 kSection, kCatalogue, ""},
        ReadCase{"Utf8ValuesAreTheirBytes", kUtf8Mark + "\r\n[s]\r\nk=\xE7\xAC\xAC\r\n", "s", "k", "\xE7\xAC\xAC"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileRead, MissingFileGivesEmpty) {
  TempDir dir;
  EXPECT_EQ(readProfileString((dir / "none.ini").string(), kSection, kCatalogue), "");
}

struct WriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  std::string after;
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteTest, ChangesOnlyTheKeyLine) {
  TempDir dir;
  const auto path = dir / "ini.ini";
  if (GetParam().before) writeFile(path, *GetParam().before);
  ASSERT_TRUE(writeProfileString(path.string(), kSection, kCatalogue, "16"));
  EXPECT_EQ(readFile(path), GetParam().after);
  EXPECT_EQ(readProfileString(path.string(), kSection, kCatalogue), "16");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

const std::string S = "[" + kSection + "]";

INSTANTIATE_TEST_SUITE_P(
    Files, ProfileWriteTest,
    ::testing::Values(
        WriteCase{"NoFile", std::nullopt, S + "\r\n" + kCatalogue + "=16\r\n"},
        WriteCase{"EmptyFile", "", S + "\r\n" + kCatalogue + "=16\r\n"},
        WriteCase{"ReplacesTheValue", S + "\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=15\r\n",
                  S + "\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=16\r\n"},
        WriteCase{"KeepsTheKeySpellingAndUnixEnds", "[config]\n; note\n" + S + "\n " + kCatalogue + " = 15\nz=1\n",
                  "[config]\n; note\n" + S + "\n " + kCatalogue + " =16\nz=1\n"},
        WriteCase{"AddsTheKeyAtTheEndOfTheSection", S + "\r\n" + kVersion + "=1.2\r\n\r\n[other]\r\na=b\r\n",
                  S + "\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=16\r\n\r\n[other]\r\na=b\r\n"},
        WriteCase{"AddsTheSectionAtTheEnd", "[other]\r\na=b",
                  "[other]\r\na=b\r\n" + S + "\r\n" + kCatalogue + "=16\r\n"},
        WriteCase{"SectionWithoutLineEnd", S, S + "\r\n" + kCatalogue + "=16\r\n"},
        WriteCase{"KeyLineWithoutLineEnd", S + "\r\n" + kCatalogue + "=15", S + "\r\n" + kCatalogue + "=16"},
        // A "Unicode" file keeps its encoding, its line ends and characters GBK lacks.
        WriteCase{"UnicodeFileWindowsEnds", unicodeFile(u"[配置]\r\n版本=1.2\r\n库版本=15\r\n"),
                  unicodeFile(u"[配置]\r\n版本=1.2\r\n库版本=16\r\n")},
        WriteCase{"UnicodeFileUnixEndsKeyAdded", unicodeFile(u"[配置]\n版本=1.2\n"),
                  unicodeFile(u"[配置]\n版本=1.2\n库版本=16\n")},
        WriteCase{"UnicodeFileCharactersGbkLacks", unicodeFile(u"[其他]\r\n名=😀\r\n"),
                  unicodeFile(u"[其他]\r\n名=😀\r\n[配置]\r\n库版本=16\r\n")},
        WriteCase{"UnicodeMarkAlone", "\xFF\xFE", unicodeFile(u"[配置]\r\n库版本=16\r\n")},
        WriteCase{"UnicodeFileStrayLastByte", unicodeFile(u"[配置]\r\n库版本=15\r\n") + "x",
                  unicodeFile(u"[配置]\r\n库版本=16\r\n") + "x"},
        // The first section hidden behind a UTF-8 mark is not found: a new one is added, in GBK.
        WriteCase{"Utf8MarkIsBytes", kUtf8Mark + S + "\r\n" + kCatalogue + "=15\r\n",
                  kUtf8Mark + S + "\r\n" + kCatalogue + "=15\r\n" + S + "\r\n" + kCatalogue + "=16\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, FailsWhenTheFileCannotBeReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ini.ini");  // a folder where the file should be
  EXPECT_FALSE(writeProfileString((dir / "ini.ini").string(), kSection, kCatalogue, "16"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ini.ini"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A catalogue version the notice page gives is recorded whatever characters it holds, or the
// catalogue would be downloaded again at every start.
TEST(ProfileWrite, AUnicodeFileTakesEveryCharacterAndRefusesOtherBytes) {
  TempDir dir;
  const auto path = (dir / "ini.ini").string();
  writeFile(path, unicodeFile(u"[配置]\r\n库版本=15\r\n"));
  struct Value {
    std::string bytes;
    std::u16string stored;
  };
  const Value values[] = {
      {kSecondEdition, u"第二版"},
      {"16\x80", u"16€"},              // code page 936's euro sign
      {"16\xAA\xA1", u"16\uE000"},     // its user-defined area
      {"16\x94\x39\xFC\x36", u"16😀"},  // GB18030, beyond GBK
  };
  for (const Value& v : values) {
    ASSERT_TRUE(writeProfileString(path, kSection, kCatalogue, v.bytes)) << ::testing::PrintToString(v.bytes);
    EXPECT_EQ(readFile(path), unicodeFile(u"[配置]\r\n库版本=" + v.stored + u"\r\n"));
    EXPECT_EQ(readProfileString(path, kSection, kCatalogue), v.bytes);
  }
  // Written as anything else, these would never read back the same: bytes that are no
  // character, and GB18030's euro sign, which reads back as GBK's.
  for (const std::string bad : {"1\x81", "1\xA2\xE3"}) {
    EXPECT_FALSE(writeProfileString(path, kSection, kCatalogue, bad)) << ::testing::PrintToString(bad);
    EXPECT_EQ(readFile(path), unicodeFile(u"[配置]\r\n库版本=16😀\r\n"));
  }
}

// Runs `check` in a child process as an ordinary user (root reads any file whatever its
// permissions); true when it returned true.
bool asOrdinaryUser(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Its other lines, the program version among them, would be lost.
TEST(ProfileWrite, AFileThatCannotBeReadIsNotReplaced) {
  TempDir dir;
  const auto path = dir / "ini.ini";
  const std::string before = "[" + kSection + "]\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=15\r\n";
  writeFile(path, before);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
  ::chmod(path.c_str(), 0200);  // the user may write it, not read it
  EXPECT_TRUE(asOrdinaryUser([&] {
    return readProfileString(path.string(), kSection, kVersion).empty() &&
           !writeProfileString(path.string(), kSection, kCatalogue, "16");
  }));
  ::chmod(path.c_str(), 0600);
  EXPECT_EQ(readFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Reading a pipe would wait for a writer for ever; replacing it would lose whatever it is for.
TEST(ProfileFile, APipeIsNeitherWaitedOnNorReplaced) {
  TempDir dir;
  const auto path = dir / "ini.ini";
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  EXPECT_EQ(readProfileString(path.string(), kSection, kVersion), "");
  EXPECT_FALSE(writeProfileString(path.string(), kSection, kCatalogue, "16"));
  EXPECT_TRUE(std::filesystem::is_fifo(path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A value from the web must not add lines of its own to the file.
TEST(ProfileWrite, RefusesLineBreaksAndLeavesTheFileAsItWas) {
  TempDir dir;
  const auto path = (dir / "ini.ini").string();
  const std::string before = S + "\r\n" + kVersion + "=1.2\r\n" + kCatalogue + "=15\r\n";
  writeFile(path, before);
  for (const std::string& value :
       {"16\r\n" + kVersion + "=9", std::string("16\nx"), std::string("16\r"), std::string("16\0x", 4)}) {
    EXPECT_FALSE(writeProfileString(path, kSection, kCatalogue, value));
  }
  EXPECT_FALSE(writeProfileString(path, kSection, kCatalogue + "\n", "16"));
  EXPECT_EQ(readFile(path), before);
}

}  // namespace
}  // namespace tomeferry::platform
