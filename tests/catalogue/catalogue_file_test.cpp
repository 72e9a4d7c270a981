/*
 * Tests that the catalogue path is data/db1.mdb under the program directory, that isCatalogueFile
 * accepts every fixture and can run off the main thread, and that programDirectory is the folder
 * of the running executable.
 */
#include "catalogue/catalogue_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "catalogue_fixtures.h"
#include "platform/program_directory.h"

namespace tomeferry::catalogue {
namespace {

TEST(CatalogueFile, LiesInTheDataFolderOfTheProgramDirectory) {
  EXPECT_EQ(catalogueFilePath("/opt/tomeferry"), "/opt/tomeferry/data/db1.mdb");
}

TEST(CatalogueFile, EveryFixtureIsACatalogue) {
  test::TempDir dir;
  // These span the older Jet format and real, Access-written files; each one must be recognised.
  for (const char* name : {"catalogue.mdb", "catalogue-new.mdb", "catalogue-numeric-size.mdb",
                           "catalogue-no-address.mdb", "catalogue-long-title.mdb", "catalogue-memo-address.mdb",
                           "catalogue-jet3.mdb", "real/dupmove-V2003.mdb", "real/stale-count-plus1.mdb"})
    EXPECT_TRUE(isCatalogueFile(test::copyFixture(dir, name))) << name;
}

TEST(CatalogueFile, CanBeCheckedFromAnotherThread) {
  test::TempDir dir;
  std::string good = test::copyFixture(dir, "catalogue-new.mdb", "new.mdb");
  std::string missing = dir.file("missing.mdb");
  // Runs on another thread through std::launch::async: the good copy gives true and the missing
  // file gives false.
  auto check =
      std::async(std::launch::async, [&] { return std::pair(isCatalogueFile(good), isCatalogueFile(missing)); });
  EXPECT_EQ(check.get(), std::pair(true, false));
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutable) {
  std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
  EXPECT_EQ(platform::programDirectory(), exe.parent_path().string());
  EXPECT_EQ(catalogueFilePath("/a/b"), "/a/b/data/db1.mdb");
}

}  // namespace
}  // namespace tomeferry::catalogue
