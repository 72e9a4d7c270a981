// The driver reads catalogues from memory; one too large for that is read by mdbtools
// from the file itself, and a single pass can read each page straight from the file. Every
// way must give the same rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "access/mdb_file_image.h"
#include "access/mdb_session.h"
#include "access/mdb_table_scan.h"
#include "catalogue/catalogue_names.h"
#include "catalogue/statements.h"
#include "catalogue_fixtures.h"

namespace tomeferry::access::mdb {
namespace {

using test::gbk;

std::vector<std::string> titles(const std::string& path, std::uint64_t maxImageSize, const Query& query,
                                bool directPages = false) {
  std::shared_ptr<Session> session = Session::open(path, maxImageSize, directPages);
  if (!session) return {"(not opened)"};
  TableScan scan(session, session->findTable(query.table), query);
  std::vector<std::string> out;
  for (; !scan.atEnd(); scan.next()) out.push_back(scan.text(0));
  return out;
}

// Each category is listed three ways: from memory, through mdbtools reading the file, and with
// pages read straight from the file.
TEST(MdbFileReading, MemoryAndFileGiveTheSameRows) {
  test::TempDir dir;
  std::string path = test::copyFixture(dir, "catalogue.mdb");
  const std::uint64_t fromFile = 0;
  for (const char* category : {"玄幻", "科幻", "剧本", ""}) {
    Query query = catalogue::categoryStatement(gbk(category));
    std::vector<std::string> inMemory = titles(path, kMaxImageSize, query);
    EXPECT_EQ(inMemory, titles(path, fromFile, query)) << category;
    EXPECT_EQ(inMemory, titles(path, fromFile, query, true)) << category;
  }
  // Without this count, all three ways could agree on an empty list. The fixture has 7 titles in
  // this category.
  EXPECT_EQ(titles(path, fromFile, catalogue::categoryStatement(gbk("玄幻"))).size(), 7u);
  ASSERT_TRUE(FileImage::load(path, fromFile));
  EXPECT_EQ(FileImage::load(path, fromFile)->data(), nullptr);
  EXPECT_NE(FileImage::load(path)->data(), nullptr);
}

std::vector<std::string> titles(CatalogueConnection& connection, const Query& query) {
  std::vector<std::string> out;
  for (auto cursor = connection.run(query); !cursor->atEnd(); cursor->next()) out.push_back(cursor->text(0));
  return out;
}

// Another program may cut the file short while it is read: pages read straight from the file
// then go missing exactly as they do for mdbtools' own reads, never with a crash.
TEST(MdbFileReading, AFileCutShortAfterOpeningReadsAsMdbtoolsReadsIt) {
  const Query query = catalogue::categoryStatement(gbk("玄幻"));
  // At 29 pages all 7 titles remain. The smaller sizes cut away more and more pages.
  for (std::uintmax_t pages : {29, 28, 25, 20, 4}) {
    SCOPED_TRACE(pages);
    test::TempDir dir;
    std::string path = test::copyFixture(dir, "catalogue.mdb");
    // Two connections of each kind are opened, so the completeness check and the listing each run
    // on a connection no other call has used.
    std::unique_ptr<CatalogueConnection> direct[2], mdbtools[2];
    for (auto& c : direct) c = openCatalogue(path, PageReads::DirectFromDisk);
    for (auto& c : mdbtools) c = openCatalogue(path, PageReads::FromDisk);
    ASSERT_TRUE(direct[0] && direct[1] && mdbtools[0] && mdbtools[1]);
    // The file is shortened only after every connection is open. Reads then meet the cut partway
    // through, not at opening time.
    std::filesystem::resize_file(path, pages * 4096);
    EXPECT_EQ(direct[0]->tableIsComplete(catalogue::names::table()),
              mdbtools[0]->tableIsComplete(catalogue::names::table()));
    EXPECT_EQ(titles(*direct[1], query), titles(*mdbtools[1], query));
    if (pages == 29) {
      EXPECT_EQ(titles(*direct[1], query).size(), 7u);
    }
  }
}

struct HeaderCase {
  const char* name;
  std::string header;
  std::uint64_t fileSize;
  std::size_t pageSize;
};

// Builds the header: the magic 00 01 00 00, the signature and its NUL, then a version byte and
// three zeros. With the 15-character "Standard Jet DB" that makes 24 bytes, with the version at
// offset 20.
std::string header(const char* signature, unsigned char version) {
  std::string h("\x00\x01\x00\x00", 4);
  h += signature;
  h += '\0';
  h += std::string(1, static_cast<char>(version)) + std::string(3, '\0');
  return h;
}

TEST(MdbFileReading, OnlyWholePagesOfAnAccessFileAreAccepted) {
  // An expected page size of 0 means the file is refused. Version 0 gives 2048-byte pages, and
  // versions 1 and 2 give 4096. A size that is not a whole number of pages is refused, and so is
  // one of only two pages, though three pages pass.
  const HeaderCase cases[] = {
      {"jet 4", header("Standard Jet DB", 1), 29 * 4096, 4096},
      {"jet 3", header("Standard Jet DB", 0), 5 * 2048, 2048},
      {"ace", header("Standard ACE DB", 2), 3 * 4096, 4096},
      {"half a page over", header("Standard Jet DB", 1), 29 * 4096 + 2048, 0},
      {"two pages", header("Standard Jet DB", 1), 2 * 4096, 0},
      {"other signature", header("Standard Foo DB", 1), 29 * 4096, 0},
      {"bad magic", "\x01" + header("Standard Jet DB", 1).substr(1), 29 * 4096, 0},
      {"short header", header("Standard Jet DB", 1).substr(0, 10), 29 * 4096, 0},
  };
  for (const HeaderCase& c : cases) {
    auto bytes = reinterpret_cast<const unsigned char*>(c.header.data());
    EXPECT_EQ(accessPageSize(bytes, c.header.size(), c.fileSize), c.pageSize) << c.name;
  }
}

}  // namespace
}  // namespace tomeferry::access::mdb
