// The platform registration: each service on its own, a failing one told on the console.
#include "documents_directory.h"
#include "platform_registration.h"
#include "preference_store.h"

#include <QTest>
#include <sstream>
#include <stdexcept>

class PlatformRegistrationTest : public QObject {
  Q_OBJECT

 private slots:
  // The services are registered one after the other, in the order given; a failing one is told
  // and the next one still runs.
  void aFailingRegistrationIsToldAndStartUpGoesOn() {
    QStringList attempted;
    std::ostringstream console;
    registerPlatformServices({{"package information", [&] { attempted << "package information"; }},
                              {"documents-directory lookup",
                               [&] {
                                 attempted << "documents-directory lookup";
                                 throw std::runtime_error("no folder service");
                               }},
                              {"preference store", [&] { attempted << "preference store"; }}},
                             console);
    QCOMPARE(attempted, (QStringList{"package information", "documents-directory lookup",
                                     "preference store"}));
    const QString text = QString::fromStdString(console.str());
    QCOMPARE(text.count(u'\n'), 1);
    QVERIFY2(text.contains("documents-directory lookup"), qPrintable(text));
    QVERIFY2(text.contains("no folder service"), qPrintable(text));
    QVERIFY2(text.contains("may not work as expected until it is removed from the build"),
             qPrintable(text));
  }

  // The documents-directory lookup first, then the preference store: each registration provides
  // the service it is named for, and nothing of the one after it.
  void registersTheHostServicesInOrder() {
    DocumentsDirectory::registerLookup({});
    PreferenceStore::registerStore(nullptr);
    const std::vector<PlatformRegistration> services = hostPlatformServices();
    QCOMPARE(services.size(), size_t(2));

    QCOMPARE(services[0].service, std::string("documents-directory lookup"));
    services[0].registerService();
    QCOMPARE(DocumentsDirectory::path(), DocumentsDirectory::hostDocumentsFolder());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)PreferenceStore::open());

    QCOMPARE(services[1].service, std::string("preference store"));
    services[1].registerService();
    QVERIFY(dynamic_cast<JsonPreferenceFile*>(&PreferenceStore::open()));

    std::ostringstream console;
    registerPlatformServices(services, console);
    QCOMPARE(console.str(), std::string());
  }
};

QTEST_GUILESS_MAIN(PlatformRegistrationTest)
#include "tst_platform_registration.moc"
