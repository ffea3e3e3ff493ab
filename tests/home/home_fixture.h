#pragma once

#include "home_build.h"
#include "stand_in_generator.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

// Starts the stand-in generator on loopback and names it as a delivery's endpoint; its port is 0
// when it could not start.
[[nodiscard]] GeneratorEndpoint loopbackEndpoint(StandInGenerator& generator);

// A home screen state over a library folder of the test's own, with its preference file in the
// same temporary place and the stand-in generator on loopback in place of the real one. The
// helpers that can fail return false, for the test to check.
class HomeFixture {
 public:
  // Whether the platform gave the state a preference store.
  enum class Preferences { Kept, Missing };

  explicit HomeFixture(StandInGenerator::Behaviour behaviour = StandInGenerator::Behaviour::Record,
                       Preferences preferences = Preferences::Kept);

  // Writes a file of the library folder; false unless all of `bytes` were written.
  [[nodiscard]] bool write(const QString& name, const QByteArray& bytes = {});
  [[nodiscard]] QString path(const QString& name) const;
  [[nodiscard]] QString preferenceFile() const;

  // Runs the start actions and waits until the scan has drawn the library; false when it did not
  // end in time.
  [[nodiscard]] bool start();
  // Waits until the send in progress has ended; false when it did not end in time.
  [[nodiscard]] bool waitIdle();

  QTemporaryDir root;
  StandInGenerator generator;
  WorkerPools pools;
  // What the machine's network addresses are, and how often they were read.
  QList<QHostAddress> networkAddresses{QHostAddress(QStringLiteral("192.168.1.23"))};
  int addressReads = 0;
  MyHomeStateBuilder state;
  QSignalSpy redraws{&state, &MyHomePageState::redrawn};

 private:
  // The list as the Files page sees it, and the entry rows beneath it.
  std::unique_ptr<QAbstractItemModelTester> _filesTester;
  std::unique_ptr<QAbstractItemModelTester> _entriesTester;
};
