/*
 * Builds a home screen state over temporary folders and a loopback generator, and lets a test fill
 * the library and wait for work to end. The generator starts while the state's constructor
 * arguments are evaluated, so its port is known before the constructor body runs. Files written
 * before start() are there for its scan.
 */
#include "home_fixture.h"

#include "library_scan.h"
#include "preference_store.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
std::unique_ptr<PreferenceStore> preferenceStoreIn(const QString& folder,
                                                   HomeFixture::Preferences preferences,
                                                   QThreadPool& writer) {
  if (preferences == HomeFixture::Preferences::Missing)
    return nullptr;
  return std::make_unique<JsonPreferenceFile>([folder] { return folder; }, writer);
}
}  // namespace

GeneratorEndpoint loopbackEndpoint(StandInGenerator& generator) {
  const bool started = generator.start(QHostAddress::LocalHost);
  return {QHostAddress::LocalHost, started ? generator.port() : quint16(0)};
}

HomeFixture::HomeFixture(StandInGenerator::Behaviour behaviour, Preferences preferences)
    : generator(behaviour),
      state({std::make_unique<HostScanPlatform>(
                 [documents = root.filePath("Documents")] { return documents; }),
             preferenceStoreIn(root.filePath("preferences"), preferences, pools.preferenceWriting),
             loopbackEndpoint(generator),
             [this] {
               // Runs at each read, so a test can change the addresses while the state lives; both
               // members are declared before state and so are initialised first.
               ++addressReads;
               return networkAddresses;
             },
             pools}) {
  // QFile creates no folders, so write() needs this one to exist.
  QDir().mkpath(root.filePath("Documents/.vemra.data"));
  if (generator.port() == 0)
    qFatal("stand-in generator: %s", qPrintable(generator.errorString()));
  const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
  _filesTester = std::make_unique<QAbstractItemModelTester>(state.files(), mode);
  _entriesTester = std::make_unique<QAbstractItemModelTester>(
      qobject_cast<QAbstractProxyModel*>(state.files())->sourceModel(), mode);
}

bool HomeFixture::write(const QString& name, const QByteArray& bytes) {
  QFile file(path(name));
  // Empty bytes pass as 0 == 0 and leave an empty file.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString HomeFixture::path(const QString& name) const {
  return root.filePath("Documents/.vemra.data/" + name);
}

QString HomeFixture::preferenceFile() const {
  return root.filePath(QStringLiteral("preferences/") + JsonPreferenceFile::fileName);
}

bool HomeFixture::start() {
  state.runStartActions();
  // The wait turns the event loop and ends once no scan is left among the state's children.
  return QTest::qWaitFor([this] { return state.findChildren<LibraryScan*>().isEmpty(); });
}

bool HomeFixture::waitIdle() {
  // Returns true at once if the state is not busy, so the send must have begun before.
  return QTest::qWaitFor([this] { return !state.busy(); });
}
