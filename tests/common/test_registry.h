#pragma once

#include <QObject>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

// Lets one test program hold several Qt Test classes: each file registers its class with
// REGISTER_TEST, and runRegisteredTests() runs them all in turn.
namespace TestRegistry {

using Factory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<Factory>& factories() {
  static std::vector<Factory> all;
  return all;
}

template <typename Test>
struct Registration {
  Registration() { factories().push_back([] { return std::make_unique<Test>(); }); }
};

// The number of test classes that failed, so a program's exit code is non-zero on any failure.
inline int runRegisteredTests(int argc, char* argv[]) {
  int failed = 0;
  for (const Factory& make : factories()) {
    const std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv) != 0 ? 1 : 0;
  }
  return failed;
}

}  // namespace TestRegistry

#define REGISTER_TEST(Test) static const TestRegistry::Registration<Test> registration##Test;
