/*
 * Starts the tomeferry-publish binary as a child process and keeps its exit code and output,
 * either through temporary files or through a pseudo-terminal. Both runners build a set of spawn
 * file actions, hand it to spawnPublish, then poll waitForPublish until the child ends or is
 * killed at a one-minute deadline. PublishRun's helpers read the captured text afterwards: json
 * parses standard output, errorLines splits standard error, and errorsNaming pairs each error line
 * with the JSON "errors" entry at the same position. An exit by signal is reported as 128 plus the
 * signal number, the way a shell reports it.
 */
#include "publish_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "test_files.h"

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace tomeferry::testing {

// A parse failure is only recorded as a test failure; the call still returns document.object(),
// which is empty for anything that is not an object.
QJsonObject PublishRun::json() const {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << "not JSON: " << str(error.errorString()) << "\n" << out;
  EXPECT_TRUE(document.isObject()) << out;
  return document.object();
}

// A trailing newline adds no empty last line, but text after the last newline does become a line:
// "a\nb" gives {"a","b"}, "a\n" gives {"a"}, and an empty stream gives none.
std::vector<std::string> PublishRun::errorLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(err.substr(start, end - start));
  if (start < err.size()) lines.push_back(err.substr(start));
  return lines;
}

// Line i is paired with finding i, and lines beyond the findings get an empty kind. If several
// subjects match a line, the last one in key order wins. For example, subjects {"cat":
// "/tmp/c.mdb"}, the line "tomeferry-publish: /tmp/c.mdb: ..." and the kind "unreadable" give
// "cat:unreadable".
std::vector<std::string> PublishRun::errorsNaming(const std::map<std::string, std::string>& subjects) const {
  std::vector<std::string> errors;
  const QJsonArray findings = json()["errors"].toArray();
  const std::vector<std::string> lines = errorLines();
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(findings.size())) << err;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string who = "?";
    for (const auto& [name, subject] : subjects)
      if (lines[i].rfind("tomeferry-publish: " + subject + ": ", 0) == 0) who = name;
    errors.push_back(
        who + ":" +
        (i < static_cast<std::size_t>(findings.size()) ? str(findings[static_cast<int>(i)]["kind"].toString()) : ""));
  }
  return errors;
}

namespace {

// Starts the program with the given file actions; -1 when it cannot start.
pid_t spawnPublish(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> argv{TOMEFERRY_PUBLISH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers point into argv's strings, so argv must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns an error number instead of setting errno; any nonzero value means no child
  // was started.
  if (posix_spawn(&pid, argv[0].c_str(), actions, nullptr, pointers.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return -1;
  }
  return pid;
}

// Waits for the program, doing `meanwhile` between looks; kills it after a minute.
int waitForPublish(pid_t pid, const std::function<void()>& meanwhile) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The blocking waitpid after SIGKILL reaps the child, and its status then yields 128 + 9 =
      // 137.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "tomeferry-publish did not end within a minute";
      break;
    }
    meanwhile();
  }
  // For example, exit(2) gives 2 and death by SIGKILL gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// Standard input is /dev/null, so the program never waits for a reader. Output goes to files
// rather than pipes, so nothing needs draining while the child runs. The files are read before dir
// goes out of scope.
PublishRun runPublish(const std::vector<std::string>& args) {
  TempDir dir;
  const std::string outPath = dir.file("out"), errPath = dir.file("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = spawnPublish(args, &actions);
  // The child has already applied the actions by now, so they can be freed.
  posix_spawn_file_actions_destroy(&actions);
  PublishRun run;
  // When spawning fails, exitCode stays -1 and both outputs stay empty.
  if (pid < 0) return run;
  run.exitCode = waitForPublish(pid, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  run.out = readFile(outPath);
  run.err = readFile(errPath);
  return run;
}

PublishRun runPublishOnTerminal(const std::vector<std::string>& args) {
  PublishRun run;
  // O_NOCTTY keeps the test from taking the terminal as its controlling one. O_CLOEXEC keeps the
  // master side out of the child.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // grantpt and unlockpt must succeed before the child can open the slave side named by ptsname.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr) {
    ADD_FAILURE() << "no pseudo-terminal";
    if (master >= 0) close(master);
    return run;
  }
  const std::string terminal = ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
  // Standard error is a duplicate of the terminal descriptor, so both streams interleave in
  // run.out and run.err stays empty.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const pid_t pid = spawnPublish(args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) {
    close(master);
    return run;
  }
  // The terminal is read while the program runs, so that it never waits on a full one.
  const auto drain = [&](int waitMs) {
    pollfd fd{master, POLLIN, 0};
    // After the first read, waitMs drops to 0, so the loop keeps reading only while data is
    // already waiting. It stops on a poll timeout, on an error, or on a read that returns nothing.
    while (poll(&fd, 1, waitMs) > 0 && (fd.revents & POLLIN)) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      run.out.append(buffer, static_cast<std::size_t>(n));
      waitMs = 0;
    }
  };
  run.exitCode = waitForPublish(pid, [&] { drain(5); });
  // Collects whatever the child wrote just before exiting that is still waiting on the master.
  drain(0);
  close(master);
  return run;
}

// A finding without a "count" shows 0, the toInt default; {"kind":"duplicate","count":3} becomes
// "duplicate:3".
std::vector<std::string> findingKinds(const QJsonArray& findings) {
  std::vector<std::string> kinds;
  for (const QJsonValue& finding : findings)
    kinds.push_back(str(finding["kind"].toString()) + ":" + std::to_string(finding["count"].toInt()));
  return kinds;
}

}  // namespace tomeferry::testing
