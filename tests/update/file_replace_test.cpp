/*
 * Exercises replaceFile, ReplacementFile and removeStaleReplacements on real files inside a
 * TempDir. A ReplacementFile is built for a target path, checked with ok(), fed with write() and
 * finished with commit(); if it is destroyed without commit() its temporary file must be gone.
 * replaceFile is exercised as the one-call form of that sequence. Most tests count the folder's
 * entries afterwards to prove no temporary file is left behind. Symbolic links are followed to
 * their final target, and the target's permissions, owner and protection are what count.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_replace.h"
#include "test_files.h"

namespace tomeferry::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Counts every entry in the folder, files and subfolders alike, without descending; the tests use
// it to show no temporary file remains.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ReplacementFile, ReplacesALongerFileWhole) {
  TempDir dir;
  // The 5000-byte original is much longer than the three-byte replacement, so a leftover tail
  // would show up in the read-back.
  writeFile(dir / "db1.mdb", std::string(5000, 'o'));
  ::chmod((dir / "db1.mdb").c_str(), 0640);
  ASSERT_TRUE(replaceFile((dir / "db1.mdb").string(), "new"));
  EXPECT_EQ(readFile(dir / "db1.mdb"), "new");
  EXPECT_EQ(fs::status(dir / "db1.mdb").permissions(), fs::perms(0640));
  // Only db1.mdb itself may remain in the folder.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacementFile, CreatesTheMissingFolder) {
  TempDir dir;
  // Neither "data" nor the file exists yet; the call must create the folder as well.
  ASSERT_TRUE(replaceFile((dir / "data" / "db1.mdb").string(), "x"));
  EXPECT_EQ(readFile(dir / "data" / "db1.mdb"), "x");
}

TEST(ReplacementFile, LeavesNothingWhenNotCommitted) {
  TempDir dir;
  writeFile(dir / "db1.mdb", "old");
  {
    ReplacementFile file((dir / "db1.mdb").string());
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.write("half"));
    EXPECT_TRUE(fs::exists(file.temporaryPath()));
    // While the ReplacementFile lives, the folder holds the original plus its temporary file.
    EXPECT_EQ(entries(dir.path()), 2u);
  }
  // The scope has closed without commit(), so the original keeps its old bytes and the temporary
  // file is gone.
  EXPECT_EQ(readFile(dir / "db1.mdb"), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacementFile, FailsCleanlyOntoAFolder) {
  TempDir dir;
  fs::create_directories(dir / "db1.mdb" / "inside");
  // The target name is taken by a folder; the replacement must fail, leave the folder and its
  // contents as they were, and leave no temporary file beside it.
  EXPECT_FALSE(replaceFile((dir / "db1.mdb").string(), "x"));
  EXPECT_TRUE(fs::is_directory(dir / "db1.mdb" / "inside"));
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacementFile, FailsCleanlyInAFolderThatIsAFile) {
  TempDir dir;
  writeFile(dir / "data", "not a folder");
  ReplacementFile file((dir / "data" / "db1.mdb").string());
  // The parent "data" is a plain file, so construction already fails, and every later call answers
  // false.
  EXPECT_FALSE(file.ok());
  EXPECT_FALSE(file.write("x"));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(readFile(dir / "data"), "not a folder");
}

struct ProtectionCase {
  const char* name;
  fs::perms mode;
  bool replaced;
  friend void PrintTo(const ProtectionCase& c, std::ostream* os) { *os << c.name; }
};

class ProtectedFileTest : public ::testing::TestWithParam<ProtectionCase> {};

// Root opens any file whatever its bits; a file nobody may write to must stay all the same.
TEST_P(ProtectedFileTest, OnlyAWritableFileIsReplaced) {
  TempDir dir;
  const auto path = dir / "ini.ini";
  writeFile(path, "old");
  // Sets the mode before the ReplacementFile is built, so ok() can already see the protection.
  fs::permissions(path, GetParam().mode);
  {
    ReplacementFile file(path.string());
    // A protected file is refused before anything is written (no download for nothing).
    EXPECT_EQ(file.ok(), GetParam().replaced);
    EXPECT_EQ(file.write("new") && file.commit(), GetParam().replaced);
  }
  EXPECT_EQ(fs::status(path).permissions(), GetParam().mode);
  // Modes 0000 and 0200 deny reading, so the owner gets read permission back before the content is
  // compared; the mode itself was checked just above.
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(readFile(path), GetParam().replaced ? "new" : "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProtectedFileTest,
                         ::testing::Values(ProtectionCase{"ReadOnlyForAll", fs::perms(0444), false},
                                           ProtectionCase{"ReadOnlyForTheOwner", fs::perms(0400), false},
                                           ProtectionCase{"NoPermissionAtAll", fs::perms(0000), false},
                                           ProtectionCase{"ReadAndExecute", fs::perms(0555), false},
                                           ProtectionCase{"WriteOnly", fs::perms(0200), true},
                                           ProtectionCase{"Usual", fs::perms(0644), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplacementFile, AFileProtectedDuringTheWriteIsKept) {
  TempDir dir;
  writeFile(dir / "db1.mdb", "old");
  ReplacementFile file((dir / "db1.mdb").string());
  ASSERT_TRUE(file.write("new"));
  // The protection arrives after the write but before commit(), so commit() must see it, refuse,
  // and still remove the temporary file.
  fs::permissions(dir / "db1.mdb", fs::perms(0444));
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(readFile(dir / "db1.mdb"), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplacementFile, KeepsTheOwnerOfAFileRootReplaces) {
  // chown to another user needs an effective uid of 0; other users skip the test.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const auto path = dir / "ini.ini";
  writeFile(path, "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ::chmod(path.c_str(), 0604);
  ASSERT_TRUE(replaceFile(path.string(), "new"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mode bits, 0604 here, must survive along with the owner and group ids.
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// data/db1.mdb -> (absolute) data/hop.mdb -> (relative) ../store/books.mdb
TEST(ReplacementFile, ReplacesALinkAtItsTargetAndKeepsTheLink) {
  TempDir dir;
  fs::create_directories(dir / "store");
  fs::create_directories(dir / "data");
  writeFile(dir / "store/books.mdb", "old");
  fs::permissions(dir / "store/books.mdb", fs::perms(0640));
  fs::create_symlink("../store/books.mdb", dir / "data/hop.mdb");
  fs::create_symlink(dir / "data/hop.mdb", dir / "data/db1.mdb");
  const std::string link = (dir / "data/db1.mdb").string();

  // The stale temporary file sits beside the final target in "store", not beside the link, so the
  // cleanup must follow both links to find it.
  writeFile(dir / ("store/books.mdb" + std::string(kReplacementSuffix) + "Ab12xZ"), "stale");
  EXPECT_EQ(removeStaleReplacements(link), 1);
  {
    ReplacementFile file(link);
    // The temporary file is created in the target's folder, not in the link's folder "data".
    EXPECT_TRUE(fs::equivalent(fs::path(file.temporaryPath()).parent_path(), dir / "store"));
  }
  ASSERT_TRUE(replaceFile(link, "new"));
  EXPECT_EQ(fs::read_symlink(dir / "data/db1.mdb"), dir / "data/hop.mdb");
  EXPECT_EQ(fs::read_symlink(dir / "data/hop.mdb"), "../store/books.mdb");
  EXPECT_EQ(readFile(dir / "store/books.mdb"), "new");
  EXPECT_EQ(fs::status(dir / "store/books.mdb").permissions(), fs::perms(0640));
  // "store" holds only books.mdb again, and "data" still holds its two links.
  EXPECT_EQ(entries(dir / "store"), 1u);
  EXPECT_EQ(entries(dir / "data"), 2u);

  // The protection of the target counts, not that of the link.
  fs::permissions(dir / "store/books.mdb", fs::perms(0444));
  EXPECT_FALSE(replaceFile(link, "newer"));
  EXPECT_EQ(readFile(dir / "store/books.mdb"), "new");
}

TEST(ReplacementFile, ALinkToAMissingFileCreatesItAtTheTarget) {
  TempDir dir;
  fs::create_directories(dir / "store");
  // The relative link names a file that does not exist yet; the replacement creates the file there
  // and leaves the link in place.
  fs::create_symlink("store/ini.ini", dir / "ini.ini");
  ASSERT_TRUE(replaceFile((dir / "ini.ini").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "ini.ini"));
  EXPECT_EQ(readFile(dir / "store/ini.ini"), "new");
}

TEST(ReplacementFile, ALinkLoopFailsCleanly) {
  TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  // Resolving a cycle between a and b has to fail; nothing is created and neither link changes.
  EXPECT_FALSE(replaceFile((dir / "a").string(), "new"));
  EXPECT_EQ(removeStaleReplacements((dir / "a").string()), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "a"));
  EXPECT_TRUE(fs::is_symlink(dir / "b"));
  EXPECT_EQ(entries(dir.path()), 2u);
}

// Only the name made of the target, the suffix and exactly six more characters counts as
// abandoned. "Ab12x" is one character short, and other.mdb's file and the .bak belong to someone
// else.
TEST(RemoveStaleReplacements, TakesOnlyOurOwnAbandonedFiles) {
  TempDir dir;
  const std::string target = (dir / "db1.mdb").string();
  writeFile(dir / "db1.mdb", "old");
  writeFile(dir / ("db1.mdb" + std::string(kReplacementSuffix) + "Ab12xZ"), "stale");
  writeFile(dir / ("db1.mdb" + std::string(kReplacementSuffix) + "Ab12x"), "other");
  writeFile(dir / ("other.mdb" + std::string(kReplacementSuffix) + "Ab12xZ"), "other");
  writeFile(dir / "db1.mdb.bak", "other");
  ReplacementFile running(target);  // still being written by someone: must stay
  EXPECT_EQ(removeStaleReplacements(target), 1);
  EXPECT_TRUE(fs::exists(running.temporaryPath()));
  // Five remain: the original, the short-named file, other.mdb's file, the .bak and the live
  // temporary file of `running`.
  EXPECT_EQ(entries(dir.path()), 5u);
  // A target in a folder that does not exist removes nothing and returns zero instead of failing.
  EXPECT_EQ(removeStaleReplacements((dir / "missing" / "db1.mdb").string()), 0);
}

}  // namespace
}  // namespace tomeferry::platform
