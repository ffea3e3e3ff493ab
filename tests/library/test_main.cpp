/*
 * Creates a Qt application, then returns the registered tests' result.
 */
#include "test_registry.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return TestRegistry::runRegisteredTests(argc, argv);
}
