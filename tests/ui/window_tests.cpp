/*
 * Runs one registered window-test class per process. main looks the first argument up in the
 * registry that TOMEFERRY_WINDOW_TEST entries fill before main starts. On a miss it lists the
 * names and returns 2; otherwise it hands the remaining options to Qt Test.
 */
#include "window_tests.h"

#include <QApplication>
#include <QtTest>
#include <cstdio>
#include <vector>

namespace tomeferry::testing {

// A function-local static is built on first use, so registrations made by other files' static
// initialisers find it ready.
std::map<std::string, WindowTestFactory>& windowTests() {
  static std::map<std::string, WindowTestFactory> tests;
  return tests;
}

}  // namespace tomeferry::testing

int main(int argc, char* argv[]) {
  auto& tests = tomeferry::testing::windowTests();
  const auto found = argc >= 2 ? tests.find(argv[1]) : tests.end();
  if (found == tests.end()) {
    std::fprintf(stderr, "usage: %s CLASS [Qt Test options]; the classes:\n", argv[0]);
    for (const auto& [name, make] : tests) std::fprintf(stderr, "  %s\n", name.c_str());
    return 2;
  }
  // What QTEST_MAIN does, for the one class asked for.
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  std::unique_ptr<QObject> test = found->second();
  std::vector<char*> arguments{argv[0]};
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  return QTest::qExec(test.get(), static_cast<int>(arguments.size()), arguments.data());
}
