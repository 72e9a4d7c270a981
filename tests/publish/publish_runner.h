#pragma once
// Runs the real tomeferry-publish program and keeps what it wrote; its JSON is read with Qt's
// own parser, so a report that is not valid JSON fails the test.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <map>
#include <string>
#include <vector>

namespace tomeferry::testing {

struct PublishRun {
  int exitCode = -1;
  std::string out;
  std::string err;

  // The standard output as one JSON object; an empty object (and a test failure) when it is not.
  QJsonObject json() const;
  // Lines of the standard error.
  std::vector<std::string> errorLines() const;
  // The --json answer's errors as "SUBJECT:kind", SUBJECT being the name in `subjects` of the
  // file or address that begins the error's line (else "?"), after checking that there is
  // a line for each.
  std::vector<std::string> errorsNaming(const std::map<std::string, std::string>& subjects) const;
};

// Runs the program with `args`, stopping it after a minute.
PublishRun runPublish(const std::vector<std::string>& args);

// The same with standard output and error on a pseudo-terminal, as a publisher at a terminal
// runs it; `out` holds everything the terminal received, `err` nothing.
PublishRun runPublishOnTerminal(const std::vector<std::string>& args);

// Kinds of an array of findings, with their counts ("kind:count").
std::vector<std::string> findingKinds(const QJsonArray& findings);

inline std::string str(const QString& s) { return s.toStdString(); }

}  // namespace tomeferry::testing
