/*
 * Keeps one QGuiApplication alive while the registered tests run, returning their result.
 */
#include "test_registry.h"

#include <QGuiApplication>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  return TestRegistry::runRegisteredTests(argc, argv);
}
