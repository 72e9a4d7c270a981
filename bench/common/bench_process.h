#pragma once
// Memory figures of this process, and cases run each in a process of its own, so that no case
// inherits another's memory peak.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace tomeferry::bench {

// A "Vm..." line of /proc/self/status in KiB, or -1.
inline long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Starts a new peak: VmHWM falls back to the current resident size.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Called with one argument, runs that case here. Otherwise runs this program again once for
// each of the `count` cases, one after another, and says which did not finish.
inline int runEachInOwnProcess(int argc, char** argv, int count, const std::function<void(int)>& run) {
  if (argc == 2) {
    run(std::atoi(argv[1]));
    return 0;
  }
  for (int which = 0; which < count; ++which) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string arg = std::to_string(which);
      ::execl("/proc/self/exe", argv[0], arg.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("case %d did not finish\n", which);
  }
  return 0;
}

}  // namespace tomeferry::bench
