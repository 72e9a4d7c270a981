// The index answers every listing, search and download lookup exactly as a query run on the
// file at that moment does: the same rows, in the same order, the same first row for a title
// and author, on sound, Access-written, damaged and replaced files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>

#include "access/catalogue_rows.h"
#include "access/mdb_session.h"
#include "access/stored_text_conversion.h"
#include "catalogue/address_lookup.h"
#include "catalogue/book_listing.h"
#include "catalogue/catalogue_index.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::catalogue {
namespace {

using test::gbk;

std::vector<BookRow> freshRows(const std::string& path, const Statement& statement) {
  std::vector<BookRow> rows;
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path);
  if (!connection) return rows;
  for (auto cursor = connection->run(statement); !cursor->atEnd(); cursor->next())
    rows.push_back({cursor->text(0), cursor->text(1), cursor->text(2)});
  return rows;
}

std::string freshAddress(const std::string& path, const std::string& title, const std::string& author) {
  std::unique_ptr<access::CatalogueConnection> connection = access::openCatalogue(path);
  return connection ? connection->run(lookupStatement(title, author))->text(0) : std::string();
}

std::vector<BookRow> listed(const std::string& path, const Statement& statement) {
  test::RecordingBookList list;
  listBooks(path, statement, list);
  EXPECT_LE(list.appendCalls, 1);
  return list.rows;
}

bool same(const std::vector<BookRow>& a, const std::vector<BookRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].title != b[i].title || a[i].author != b[i].author || a[i].size != b[i].size) return false;
  return true;
}

// Every action the window has, on `path`, from the index and from a fresh query.
void expectIndexAnswersAsQueries(const std::string& path, const std::string& name) {
  std::set<std::string> categories(names::categories().begin(), names::categories().end());
  categories.insert("");
  categories.insert(gbk("没有"));
  std::set<std::string> titles{"", gbk("斗破苍穹 "), gbk("没有这本书")};
  std::set<std::string> authors{"", gbk("天蚕土豆 ")};
  std::vector<std::pair<std::string, std::string>> books{{gbk("斗破苍穹"), gbk("佚名")}};
  if (auto connection = access::openCatalogue(path)) {
    auto all = connection->run({names::table(), {names::title(), names::author(), names::category()}, {}});
    for (; !all->atEnd(); all->next()) {
      titles.insert(all->text(0));
      authors.insert(all->text(1));
      categories.insert(all->text(2));
      books.emplace_back(all->text(0), all->text(1));
    }
  }
  for (const std::string& category : categories)
    EXPECT_TRUE(same(listed(path, categoryStatement(category)), freshRows(path, categoryStatement(category))))
        << name << " category " << category;
  for (const std::string& title : titles)
    EXPECT_TRUE(same(listed(path, titleStatement(title)), freshRows(path, titleStatement(title))))
        << name << " title " << title;
  for (const std::string& author : authors)
    EXPECT_TRUE(same(listed(path, authorStatement(author)), freshRows(path, authorStatement(author))))
        << name << " author " << author;
  for (const auto& [title, author] : books)
    EXPECT_EQ(lookupDownloadAddress(path, title, author), freshAddress(path, title, author)) << name << " " << title;
}

struct FixtureCase {
  const char* file;
  bool answers;  // false: only queries can answer for it (they are then run as today)
};

const FixtureCase kFixtures[] = {
    {"catalogue.mdb", true},
    {"catalogue-new.mdb", true},
    {"catalogue-long-title.mdb", true},
    {"catalogue-beyond-gbk.mdb", true},
    {"catalogue-no-address.mdb", true},
    {"catalogue-memo-address.mdb", true},  // the address is a memo, read from its row
    {"catalogue-numeric-size.mdb", false},
    {"catalogue-jet3.mdb", false},
    {"catalogue-jet3-cp936.mdb", false},
    {"catalogue-calculated-V2010.accdb", false},
    {"real/dupmove-V2003.mdb", true},
    {"real/stale-count-plus1.mdb", true},
    {"real/testV1997-gbk.mdb", false},
    {"hostile/dupmove-same-page-V2003.mdb", true},
    {"hostile/memo-title-loop-1byte.mdb", false},
    {"hostile/memo-title-negative-length.mdb", false},
    {"hostile/msys-name-memo-loop-0byte.mdb", true},  // the damage lies in the list of tables,
    {"hostile/ovf-same-page.mdb", true},
    {"hostile/ovf-self.mdb", false},
};

TEST(CatalogueIndex, AnswersEveryActionAsAQueryDoes) {
  for (const FixtureCase& c : kFixtures) {
    test::TempDir dir;
    const std::string path = test::copyFixture(dir, c.file);
    EXPECT_EQ(currentIndex(path)->answers(), c.answers) << c.file;
    expectIndexAnswersAsQueries(path, c.file);
  }
}

TEST(CatalogueIndex, AnswersAsQueriesOnFilesCutShortAndDamaged) {
  const std::string good = test::readFile(test::testData("catalogue.mdb"));
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    test::TempDir dir;
    const std::string path = dir.file("db1.mdb");
    std::string bytes = good;
    if (i % 2 == 0) {
      bytes.resize(random() % good.size());
    } else {
      for (int n = 0; n < 8; ++n) bytes[random() % bytes.size()] = static_cast<char>(random());
    }
    test::writeFile(path, bytes);
    expectIndexAnswersAsQueries(path, "case " + std::to_string(i));
  }
}

TEST(CatalogueIndex, StoredTextsReadAsTheReaderConvertsThem) {
  // Every value of every fixture that the index reads: the same text as a query gives.
  for (const FixtureCase& c : kFixtures) {
    const std::string path = test::testData(c.file);
    const std::vector<std::string> columns{names::title(), names::author(), names::size(), names::category()};
    access::TextRows rows = access::scanTextRows(path, names::table(), columns);
    if (!rows.scan) continue;
    auto connection = access::openCatalogue(path);
    auto cursor = connection->run({names::table(), columns, {}});
    std::size_t count = 0;
    for (; rows.scan->next(); cursor->next(), ++count) {
      ASSERT_FALSE(cursor->atEnd()) << c.file;
      for (std::size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(rows.scan->text(i), cursor->text(i)) << c.file << " row " << count;
    }
    EXPECT_TRUE(cursor->atEnd()) << c.file;
  }

  // Any bytes at all, as the reader's conversion takes them: compressed or not, odd lengths,
  // halves of characters, characters beyond GBK and beyond the plane.
  std::shared_ptr<access::mdb::Session> session = access::mdb::Session::open(test::testData("catalogue.mdb"));
  ASSERT_TRUE(session);
  auto expectAsReader = [&](const std::string& stored, const std::string& what) {
    std::string reader(4 * stored.size() + 2, '\0');
    int converted =
        mdb_unicode2ascii(session->handle(), stored.data(), stored.size(), reader.data(), reader.size() - 1);
    reader.resize(converted <= 0 ? 0 : static_cast<std::size_t>(converted));
    std::string fast;
    if (access::appendStoredText(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), fast)) {
      EXPECT_EQ(fast, reader) << what;
    }
  };
  // Every unit of the plane, between two letters, so that what a unit writes and how much of it
  // counts are both seen.
  for (std::uint32_t unit = 0; unit < 0x10000; ++unit)
    expectAsReader(
        std::string("A\0", 2) + static_cast<char>(unit & 0xFF) + static_cast<char>(unit >> 8) + std::string("B\0", 2),
        "unit " + std::to_string(unit));
  std::mt19937 random(11);
  const char16_t interesting[] = {0x41,   0x20AC, 0x4E66, 0xD840, 0xDC00, 0xDBFF, 0xDFFF,
                                  0xE5E5, 0xFFFD, 0xFFFF, 0x00,   0x80,   0x3000};
  for (int i = 0; i < 20000; ++i) {
    std::string stored;
    const std::size_t units = random() % 8;
    if (i % 3 == 0) stored = "\xFF\xFE";
    for (std::size_t u = 0; u < units; ++u) {
      char16_t unit = random() % 2 ? interesting[random() % std::size(interesting)] : static_cast<char16_t>(random());
      if (i % 3 == 0 && random() % 2) {
        stored += static_cast<char>(random() % 2 ? 0 : 0x20 + random() % 0x60);
        continue;
      }
      stored += static_cast<char>(unit & 0xFF);
      stored += static_cast<char>(unit >> 8);
    }
    if (i % 5 == 0 && !stored.empty()) stored.pop_back();
    expectAsReader(stored, "case " + std::to_string(i));
  }
}

// Replaces the catalogue at `path` by `fixture`'s bytes in a new file renamed over it, with the
// very size and modification time (to the second) of the one it replaces.
void replaceKeepingSizeAndTime(const std::string& path, const std::string& fixture) {
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string bytes = test::readFile(test::testData(fixture));
  ASSERT_EQ(static_cast<off_t>(bytes.size()), before.st_size);
  test::writeFile(path + ".new", bytes);
  const timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0), 0);
  std::filesystem::rename(path + ".new", path);
}

TEST(CatalogueIndex, AReplacedFileIsReadAgain) {
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "catalogue.mdb");
  const Statement fantasy = categoryStatement(gbk("玄幻"));
  ASSERT_FALSE(same(freshRows(path, fantasy), freshRows(test::testData("catalogue-new.mdb"), fantasy)));
  EXPECT_TRUE(same(listed(path, fantasy), freshRows(path, fantasy)));
  const std::string oldAddress = lookupDownloadAddress(path, gbk("斗破苍穹"), gbk("天蚕土豆"));

  // Renamed over it: another inode, the same size and second.
  replaceKeepingSizeAndTime(path, "catalogue-new.mdb");
  EXPECT_TRUE(same(listed(path, fantasy), freshRows(test::testData("catalogue-new.mdb"), fantasy)));
  expectIndexAnswersAsQueries(path, "renamed over");

  // Written in place: the same inode and size, its modification time put back.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  test::writeFile(path, test::readFile(test::testData("catalogue.mdb")));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_TRUE(same(listed(path, fantasy), freshRows(test::testData("catalogue.mdb"), fantasy)));
  EXPECT_EQ(lookupDownloadAddress(path, gbk("斗破苍穹"), gbk("天蚕土豆")), oldAddress);

  // Gone: nothing is listed and no address is found, as a query finds none.
  std::filesystem::remove(path);
  EXPECT_TRUE(listed(path, fantasy).empty());
  EXPECT_EQ(lookupDownloadAddress(path, gbk("斗破苍穹"), gbk("天蚕土豆")), "");
}

TEST(CatalogueIndex, ListingsKeepNoTextPerRow) {
  // A list that can keep an index's rows gets them as they are, in one call.
  struct KeepingList : test::RecordingBookList {
    void appendIndexedRows(BookRows rows) override {
      ++indexedCalls;
      kept = std::move(rows);
    }
    BookRows kept;
    int indexedCalls = 0;
  };
  test::TempDir dir;
  const std::string path = test::copyFixture(dir, "catalogue.mdb");
  KeepingList list;
  listBooks(path, categoryStatement(gbk("玄幻")), list);
  const std::vector<BookRow> expected = freshRows(path, categoryStatement(gbk("玄幻")));
  ASSERT_EQ(list.indexedCalls, 1);
  EXPECT_EQ(list.appendCalls, 0);
  ASSERT_EQ(list.kept.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.kept.title(i), expected[i].title);
    EXPECT_EQ(list.kept.author(i), expected[i].author);
    EXPECT_EQ(list.kept.bookSize(i), expected[i].size);
  }
}

}  // namespace
}  // namespace tomeferry::catalogue
