// Where the catalogue and the version file live, tried on real folders with real owners and
// modes. As root every folder is writable, so the choice is made in a child process that runs
// as the unprivileged user "nobody"; as anyone else, folders are made read-only with chmod.
#include "app/data_folder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "test_files.h"

namespace tomeferry::app {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kCatalogue = readFile(TOMEFERRY_TEST_DATA "/catalogue.mdb");
const std::string kNewCatalogue = readFile(TOMEFERRY_TEST_DATA "/catalogue-new.mdb");

// [配置] 版本=<program> 库版本=<catalogue>, in GBK with CRLF.
std::string versionFile(const std::string& program, const std::string& catalogue) {
  return "[\xC5\xE4\xD6\xC3]\r\n\xB0\xE6\xB1\xBE=" + program + "\r\n\xBF\xE2\xB0\xE6\xB1\xBE=" + catalogue + "\r\n";
}

bool runningAsRoot() { return ::geteuid() == 0; }

// The user that chooses: "nobody" when the tests run as root, otherwise the tests' own user.
struct Runner {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  Runner() {
    if (!runningAsRoot()) return;
    const passwd* nobody = ::getpwnam("nobody");
    uid = nobody ? nobody->pw_uid : 65534;
    gid = nobody ? nobody->pw_gid : 65534;
  }
};
const Runner kRunner;

// Gives `path` to the runner, so it may write there.
void handToRunner(const fs::path& path) {
  if (runningAsRoot()) {
    ASSERT_EQ(::chown(path.c_str(), kRunner.uid, kRunner.gid), 0);
  } else {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
  }
}

// Takes write access away from the runner: root keeps the folder, anyone else drops the bit.
void keepFromRunner(const fs::path& path) {
  if (!runningAsRoot()) fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
}

// The choice, made in a child process as the runner. Children started together wait for
// one another (the `go` pipe closes) so that they choose at the same moment.
class Chooser {
 public:
  // `go` is the read end of that pipe and `goWriter` its write end, or both -1.
  Chooser(const std::string& programDir, const std::string& dataHome, int go = -1, int goWriter = -1) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      if (runningAsRoot() &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kRunner.gid) != 0 || ::setuid(kRunner.uid) != 0)) {
        ::_exit(3);
      }
      if (goWriter >= 0) ::close(goWriter);
      char c;
      if (go >= 0)
        while (::read(go, &c, 1) > 0) {
        }
      const DataFolder folder = chooseDataFolder(programDir, dataHome);
      const std::string answer = folder.path + '\n' + (folder.refreshAllowed ? "1" : "0") + '\n' + folder.problem;
      const bool written = ::write(fds[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
      ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }

  DataFolder result() {
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    ::close(fd_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("child failed");
    const auto first = answer.find('\n');
    const auto second = answer.find('\n', first + 1);
    return {answer.substr(0, first), answer.substr(first + 1, second - first - 1) == "1", answer.substr(second + 1)};
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

DataFolder chooseAsRunner(const std::string& programDir, const std::string& dataHome) {
  return Chooser(programDir, dataHome).result();
}

// Gives write access back, so that the folder can be removed.
void unlock(const fs::path& root) {
  if (runningAsRoot() || !fs::exists(root)) return;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

// Every file under `root` with its bytes, by relative name; folders end with '/'.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      files[name + "/"] = "";
    } else {
      files[name] = readFile(entry.path());
    }
  }
  return files;
}

// A program folder and a data home beside it, both reachable by the runner.
class DataFolderTest : public ::testing::Test {
 public:
  TempDir root;
  fs::path program = root / "program";
  fs::path home = root / "home";
  fs::path share = home / ".local" / "share";
  fs::path user = share / "tomeferry";

  void SetUp() override {
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(program / "data");
    writeFile(program / "data" / "db1.mdb", kCatalogue);
    writeFile(program / "ini.ini", versionFile("4.0", "15"));
    fs::create_directory(home);
    handToRunner(home);
  }
  void TearDown() override { unlock(root.path()); }
  void resetHome() {
    unlock(home);
    fs::remove_all(home / ".local");
  }
  void installed() {
    keepFromRunner(program / "data");
    keepFromRunner(program);
  }
  void builtFolder() {
    handToRunner(program);
    handToRunner(program / "data");
  }
  // An earlier copy in the user's folder, owned by the runner.
  void earlierCopy(const std::string& catalogue, const std::optional<std::string>& versions) {
    fs::create_directories(user / "data");
    writeFile(user / "data" / "db1.mdb", catalogue);
    if (versions) writeFile(user / "ini.ini", *versions);
    for (const fs::path& p : {home / ".local", share, user, user / "data", user / "data" / "db1.mdb"}) handToRunner(p);
    if (versions) handToRunner(user / "ini.ini");
  }
};

TEST_F(DataFolderTest, ABuiltFolderKeepsEverythingBesideTheProgram) {
  builtFolder();
  const DataFolder folder = chooseAsRunner(program.string(), share.string());
  EXPECT_EQ(folder.path, program.string());
  EXPECT_TRUE(folder.refreshAllowed);
  EXPECT_FALSE(fs::exists(home / ".local"));
}

TEST_F(DataFolderTest, AnInstalledFolderIsCopiedForTheUser) {
  // What the user's folder holds before the start, and what it must hold after it.
  struct Case {
    const char* name;
    std::function<void(DataFolderTest&)> before;
    std::string catalogue;
    std::string versions;
  };
  const std::string installedVersions = versionFile("4.0", "15");
  const std::string refreshedVersions = versionFile("4.0", "20261211");
  const std::vector<Case> cases = {
      {"first start", [](DataFolderTest&) {}, kCatalogue, installedVersions},
      {"a refreshed copy of this version stays",
       [&](DataFolderTest& t) { t.earlierCopy(kNewCatalogue, refreshedVersions); }, kNewCatalogue, refreshedVersions},
      {"a copy from another program version is replaced",
       [&](DataFolderTest& t) { t.earlierCopy(kNewCatalogue, versionFile("3.9", "20261211")); }, kCatalogue,
       installedVersions},
      {"a copy without version file was cut short",
       [&](DataFolderTest& t) { t.earlierCopy(kNewCatalogue, std::nullopt); }, kCatalogue, installedVersions},
      {"a copy without catalogue was lost",
       [&](DataFolderTest& t) {
         t.earlierCopy("", refreshedVersions);
         fs::remove(t.user / "data" / "db1.mdb");
       },
       kCatalogue, installedVersions},
      {"a temporary file of a killed start is tidied",
       [&](DataFolderTest& t) {
         t.earlierCopy(kNewCatalogue, std::nullopt);
         writeFile(t.user / "data" / "db1.mdb.tf-new-Ab12Cd", "half");
         handToRunner(t.user / "data" / "db1.mdb.tf-new-Ab12Cd");
       },
       kCatalogue, installedVersions},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetHome();
    c.before(*this);
    installed();
    const auto programBefore = tree(program);

    const DataFolder folder = chooseAsRunner(program.string(), share.string());
    EXPECT_EQ(folder.path, user.string());
    EXPECT_TRUE(folder.refreshAllowed);
    EXPECT_EQ(folder.problem, "");
    EXPECT_EQ(tree(user), (std::map<std::string, std::string>{
                              {"data/", ""}, {"data/db1.mdb", c.catalogue}, {"ini.ini", c.versions}}));
    EXPECT_EQ(tree(program), programBefore);
    if (runningAsRoot()) {
      struct stat st {};
      ASSERT_EQ(::stat((user / "data" / "db1.mdb").c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kRunner.uid);
    }
  }
}

TEST_F(DataFolderTest, AnUnusableDataHomeLeavesTheInstalledCatalogueWithoutRefresh) {
  struct Case {
    const char* name;
    std::function<std::string(DataFolderTest&)> dataHome;
  };
  const std::vector<Case> cases = {
      {"no home at all", [](DataFolderTest&) { return std::string(); }},
      {"a relative data home", [](DataFolderTest&) { return std::string("home/.local/share"); }},
      {"the data home is a file",
       [](DataFolderTest& t) {
         writeFile(t.root / "a-file", "x");
         return (t.root / "a-file").string();
       }},
      {"the data home holds a file named tomeferry",
       [](DataFolderTest& t) {
         fs::create_directories(t.share);
         writeFile(t.share / "tomeferry", "x");
         for (const fs::path& p : {t.home / ".local", t.share, t.share / "tomeferry"}) handToRunner(p);
         return t.share.string();
       }},
      {"the data home belongs to someone else",
       [](DataFolderTest& t) {
         fs::create_directories(t.root / "other");
         keepFromRunner(t.root / "other");
         return (t.root / "other" / "share").string();
       }},
      {"the user's folder cannot be written",
       [](DataFolderTest& t) {
         fs::create_directories(t.user / "data");
         for (const fs::path& p : {t.home / ".local", t.share, t.user}) handToRunner(p);
         keepFromRunner(t.user / "data");
         return t.share.string();
       }},
  };
  installed();
  const auto programBefore = tree(program);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetHome();
    const std::string dataHome = c.dataHome(*this);
    const auto homeBefore = tree(root.path() / "home");

    const DataFolder folder = chooseAsRunner(program.string(), dataHome);
    EXPECT_EQ(folder.path, program.string());
    EXPECT_FALSE(folder.refreshAllowed);
    EXPECT_NE(folder.problem, "");
    EXPECT_EQ(tree(program), programBefore);
    // No half-copied file anywhere.
    for (const auto& [name, bytes] : tree(root.path() / "home")) {
      EXPECT_EQ(name.find(".tf-new-"), std::string::npos) << name;
      if (!homeBefore.count(name)) {
        EXPECT_EQ(name.back(), '/') << name << " was written";
      }
    }
  }
}

// Two first starts at once: both end on one complete copy, with no temporary file left.
TEST_F(DataFolderTest, TwoFirstStartsAtOnceMakeOneCompleteCopy) {
  installed();
  for (int round = 0; round < 10; ++round) {
    resetHome();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    Chooser first(program.string(), share.string(), go[0], go[1]);
    Chooser second(program.string(), share.string(), go[0], go[1]);
    ::close(go[0]);
    ::close(go[1]);
    for (Chooser* chooser : {&first, &second}) {
      const DataFolder folder = chooser->result();
      EXPECT_EQ(folder.path, user.string()) << folder.problem;
    }
    EXPECT_EQ(tree(user), (std::map<std::string, std::string>{
                              {"data/", ""}, {"data/db1.mdb", kCatalogue}, {"ini.ini", versionFile("4.0", "15")}}));
  }
}

// An installed program folder is marked by its installation; whoever starts it, root included,
// and however writable the folder is, the catalogue lives in the user's own folder and nothing
// of the installation is written. Run in this process, as whoever runs the tests (root in CI).
TEST_F(DataFolderTest, AMarkedInstalledFolderIsNeverWrittenEvenWhenWritable) {
  builtFolder();
  writeFile(program / TOMEFERRY_INSTALLED_MARKER, "installed\n");
  writeFile(program / "data" / "db1.mdb.tf-new-Ab12Cd", "left by a packaging mishap");
  const auto programBefore = tree(program);
  TempDir ownHome;
  const fs::path ownShare = ownHome / "share";

  const DataFolder folder = chooseDataFolder(program.string(), ownShare.string());
  EXPECT_EQ(folder.path, (ownShare / "tomeferry").string());
  EXPECT_TRUE(folder.refreshAllowed);
  EXPECT_EQ(folder.problem, "");
  EXPECT_EQ(tree(program), programBefore);
  EXPECT_EQ(tree(ownShare / "tomeferry"),
            (std::map<std::string, std::string>{
                {"data/", ""}, {"data/db1.mdb", kCatalogue}, {"ini.ini", versionFile("4.0", "15")}}));
  // The same folder without its mark is a built one and keeps everything beside the program.
  fs::remove(program / TOMEFERRY_INSTALLED_MARKER);
  EXPECT_EQ(chooseDataFolder(program.string(), ownShare.string()).path, program.string());
}

// A new program version is installed, and the user's copy of the old one holds a file that may
// not be replaced: neither file is replaced (a new catalogue beside the old version file would
// pass for the old program's refreshed one), and the cause is named with the file.
TEST_F(DataFolderTest, AWriteProtectedFileInTheUsersFolderStopsTheCopyBeforeAnythingIsReplaced) {
  for (const char* protectedFile : {"ini.ini", "data/db1.mdb"}) {
    SCOPED_TRACE(protectedFile);
    resetHome();
    earlierCopy(kNewCatalogue, versionFile("3.9", "20261211"));
    fs::permissions(user / protectedFile, fs::perms(0444));
    writeFile(program / "ini.ini", versionFile("4.1", "15"));
    installed();
    const auto userBefore = tree(user);

    const DataFolder folder = chooseAsRunner(program.string(), share.string());
    EXPECT_EQ(folder.path, program.string());
    EXPECT_FALSE(folder.refreshAllowed);
    EXPECT_EQ(tree(user), userBefore);
    EXPECT_NE(folder.problem.find((user / protectedFile).string()), std::string::npos) << folder.problem;
    EXPECT_NE(folder.problem.find("write-protected"), std::string::npos) << folder.problem;
    EXPECT_EQ(folder.problem.find("File exists"), std::string::npos) << folder.problem;
    unlock(program);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST(UserDataHome, FollowsTheXdgRules) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/data/alice", "/home/alice", "/data/alice"},
      {nullptr, "/home/alice", "/home/alice/.local/share"},
      {"", "/home/alice", "/home/alice/.local/share"},
      {"relative/share", "/home/alice", "/home/alice/.local/share"},
      {"./share", "/home/alice", "/home/alice/.local/share"},
      {"/data/alice", nullptr, "/data/alice"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {nullptr, "home/alice", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(userDataHome(c.xdg, c.home), c.expected)
        << (c.xdg ? c.xdg : "(unset)") << " | " << (c.home ? c.home : "(unset)");
  }
}

}  // namespace
}  // namespace tomeferry::app
