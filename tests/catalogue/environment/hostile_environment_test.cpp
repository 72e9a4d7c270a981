// The catalogue reads the same whatever the user's environment holds. mdbtools takes its
// text conversion (MDBICONV, MDB_JET3_CHARSET) and options (MDBOPTS) from the environment
// and formats numbers with printf, which follows the locale the program set; main() below
// sets all of these against us before anything opens a file.
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>

#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_file.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::access {
namespace {

using test::gbk;
using Rows = std::vector<std::vector<std::string>>;

Rows all(Cursor& cursor, std::size_t columns) {
  Rows rows;
  for (; !cursor.atEnd(); cursor.next()) {
    rows.emplace_back();
    for (std::size_t i = 0; i < columns; ++i) rows.back().push_back(cursor.text(i));
  }
  return rows;
}

TEST(HostileEnvironment, TextsOfJet3AndJet4FilesAreGbkByteForByte) {
  test::TempDir dir;
  std::string jet3 = test::copyFixture(dir, "real/testV1997-gbk.mdb", "jet3.mdb");
  std::string jet4 = test::copyFixture(dir, "catalogue.mdb", "jet4.mdb");
  ::testing::internal::CaptureStderr();

  std::unique_ptr<CatalogueConnection> access97 = openCatalogue(jet3);
  ASSERT_TRUE(access97);
  std::unique_ptr<Cursor> cursor = access97->run({"Table1", {"A", "B"}, {}});
  const Rows expected = {{"a", "b"},
                         {"\xca\xe9\xbf\xe2"
                          "abc",
                          "\xb6\xb7\xc6\xc6\xb2\xd4\xf1\xb7x"}};
  EXPECT_EQ(all(*cursor, 2), expected);
  // A condition in GBK finds the row: the comparison sees the same bytes.
  cursor = access97->run({"Table1", {"B"}, {{"A", gbk("书库abc")}}});
  EXPECT_EQ(all(*cursor, 1), (Rows{{gbk("斗破苍穹x")}}));

  // An Access 97 catalogue: its table name is GBK as well.
  std::string jet3Catalogue = test::copyFixture(dir, "catalogue-jet3.mdb");
  EXPECT_TRUE(catalogue::isCatalogueFile(jet3Catalogue));
  std::unique_ptr<CatalogueConnection> catalogue97 = openCatalogue(jet3Catalogue);
  ASSERT_TRUE(catalogue97);
  EXPECT_TRUE(catalogue97->hasTable(gbk("书库")));
  cursor = catalogue97->run({gbk("书库"), {"A", "B"}, {}});
  EXPECT_EQ(all(*cursor, 2), expected);

  test::RecordingBookList list;
  catalogue::listBooks(jet4, catalogue::categoryStatement(gbk("武侠")), list);
  ASSERT_EQ(list.rows.size(), 2u);
  EXPECT_EQ(list.rows[0].title, gbk("天龙八部"));
  EXPECT_TRUE(catalogue::isCatalogueFile(jet4));

  // MDBOPTS=debug_all would have mdbtools report every map it reads.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A German locale, built from the system's locale sources into a temporary directory, so
// that the test does not depend on the locales a machine happens to have.
class GermanLocale {
 public:
  GermanLocale() {
    std::string command = "localedef -i de_DE -f UTF-8 " + dir_.file("de_DE.UTF-8") + " >/dev/null 2>&1";
    built_ = std::system(command.c_str()) == 0;
    setenv("LOCPATH", dir_.str().c_str(), 1);
    active_ = built_ && setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() {
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  test::TempDir dir_;
  bool built_ = false;
  bool active_ = false;
};

TEST(HostileEnvironment, NumbersReadTheSameInACommaDecimalLocale) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "real/testV1997-gbk.mdb");
  GermanLocale german;
  ASSERT_TRUE(german.active()) << "localedef (Debian package locales) must be able to build de_DE.UTF-8";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%g", 7.5);
  ASSERT_STREQ(probe, "7,5");  // the locale is in force for printf

  std::unique_ptr<CatalogueConnection> connection = openCatalogue(path);
  ASSERT_TRUE(connection);
  // F is a Double, H a Currency, E a Long Integer.
  std::unique_ptr<Cursor> cursor = connection->run({"Table1", {"F", "H"}, {{"E", "333333333"}}});
  EXPECT_EQ(all(*cursor, 2), (Rows{{"444.555", "3.5000"}}));
}

}  // namespace
}  // namespace tomeferry::access

int main(int argc, char** argv) {
  setenv("MDBICONV", "UTF-8", 1);
  setenv("MDB_JET3_CHARSET", "CP1252", 1);
  setenv("MDBOPTS", "debug_all", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
