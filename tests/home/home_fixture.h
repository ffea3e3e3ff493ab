#pragma once

#include "home_build.h"
#include "stand_in_generator.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

// A home screen state over a library folder of the test's own, with its preference file in the
// same temporary place and the stand-in generator on loopback in place of the real one.
class HomeFixture {
 public:
  explicit HomeFixture(StandInGenerator::Behaviour behaviour = StandInGenerator::Behaviour::Record);

  void write(const QString& name, const QByteArray& bytes = {});
  [[nodiscard]] QString path(const QString& name) const;
  [[nodiscard]] QString preferenceFile() const;

  // Runs the start actions and waits until the scan has drawn the library.
  void start();
  // Waits until the send in progress has ended.
  void waitIdle();

  QTemporaryDir root;
  StandInGenerator generator;
  MyHomeStateBuilder state;
  QSignalSpy redraws{&state, &MyHomePageState::redrawn};

 private:
  // The list as the Files page sees it, and the entry rows beneath it.
  std::unique_ptr<QAbstractItemModelTester> _filesTester;
  std::unique_ptr<QAbstractItemModelTester> _entriesTester;
};
