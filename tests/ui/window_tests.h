#pragma once
// The window tests are one program: each test class registers itself under its name, and
// `window_tests CLASS [Qt Test options]` runs that class alone, in a process of its own.
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tomeferry::testing {

using WindowTestFactory = std::function<std::unique_ptr<QObject>()>;
std::map<std::string, WindowTestFactory>& windowTests();

struct WindowTestRegistration {
  WindowTestRegistration(const char* name, WindowTestFactory make) { windowTests().emplace(name, std::move(make)); }
};

}  // namespace tomeferry::testing

// In place of QTEST_MAIN, at the end of a test file.
#define TOMEFERRY_WINDOW_TEST(Class)                                                       \
  static const ::tomeferry::testing::WindowTestRegistration windowTestRegistration##Class( \
      #Class, [] { return std::make_unique<Class>(); });
