#include "home_fixture.h"

#include "documents_directory.h"
#include "library_scan.h"
#include "preference_store.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QTest>

HomeFixture::HomeFixture(StandInGenerator::Behaviour behaviour) : generator(behaviour) {
  const QString documents = root.filePath("Documents");
  QDir().mkpath(documents + "/.vemra.data");
  DocumentsDirectory::registerLookup([documents] { return documents; });
  const QString preferences = root.filePath("preferences");
  PreferenceStore::registerStore(
      std::make_unique<JsonPreferenceFile>([preferences] { return preferences; }));
  if (!generator.start(QHostAddress::LocalHost))
    qFatal("stand-in generator: %s", qPrintable(generator.errorString()));
  state.setGeneratorEndpoint({QHostAddress::LocalHost, generator.port()});
  const auto mode = QAbstractItemModelTester::FailureReportingMode::QtTest;
  _filesTester = std::make_unique<QAbstractItemModelTester>(state.files(), mode);
  _entriesTester = std::make_unique<QAbstractItemModelTester>(
      qobject_cast<QAbstractProxyModel*>(state.files())->sourceModel(), mode);
}

void HomeFixture::write(const QString& name, const QByteArray& bytes) {
  QFile file(path(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QString HomeFixture::path(const QString& name) const {
  return root.filePath("Documents/.vemra.data/" + name);
}

QString HomeFixture::preferenceFile() const {
  return root.filePath(QStringLiteral("preferences/") + JsonPreferenceFile::fileName);
}

void HomeFixture::start() {
  state.runStartActions();
  QTRY_VERIFY(state.findChildren<LibraryScan*>().isEmpty());
}

void HomeFixture::waitIdle() { QTRY_VERIFY(!state.busy()); }
