#pragma once
// The folder that holds the catalogue (data/db1.mdb) and the version file (ini.ini).
//
// A built or unpacked program folder keeps them beside the program, as it always did. An
// installed program folder belongs to the system's package manager, so each user, root
// included, gets a copy in their own data folder, where the refresh can replace them.
#include <string>

namespace tomeferry::app {

struct DataFolder {
  std::string path;     // holds data/db1.mdb and ini.ini
  bool refreshAllowed;  // false: the installed catalogue, read only; nothing may write there
  std::string problem;  // why the user's folder could not be used; empty when it could
};

// The file that only an installation puts into the program folder (`install()` in CMake, and
// so the package): whether the folder is writable says nothing, since root may write anywhere.
extern const char* const kInstalledMarker;
bool isInstalledProgramFolder(const std::string& programDir);

// The user's data home by the XDG rules: `xdgDataHome` when it is an absolute path, otherwise
// `home` + "/.local/share"; "" when `home` is not an absolute path either.
std::string userDataHome(const char* xdgDataHome, const char* home);

// $HOME when it is an absolute path, otherwise the home folder of the user's account.
std::string currentHome();

// The program folder when it is not an installed one and the user may write it and its data/
// folder. Otherwise `dataHome`/tomeferry, created when missing and filled from the program
// folder (catalogue first, version file last, each through a temporary file and a rename, both
// begun before either is put in place) when it lacks either file or when its recorded program
// version differs from the installed one. When that cannot be done: the program folder, with
// the refresh off, and `problem` naming the file and the cause.
DataFolder chooseDataFolder(const std::string& programDir, const std::string& dataHome);

}  // namespace tomeferry::app
