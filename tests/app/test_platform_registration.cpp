// The platform registration: each service on its own, a failing one told on the console.
#include "platform_registration.h"
#include "test_registry.h"

#include <QTest>
#include <sstream>
#include <stdexcept>

class PlatformRegistrationTest : public QObject {
  Q_OBJECT

 private slots:
  void aFailingRegistrationIsToldAndStartUpGoesOn() {
    QStringList registered;
    std::ostringstream console;
    // The throwing service comes first, so the second one's entry in the list proves that the
    // exception did not end the run.
    registerPlatformServices(
        {{"documents-directory lookup", [] { throw std::runtime_error("no folder service"); }},
         {"preference store", [&] { registered << "preference store"; }}},
        console);
    QCOMPARE(registered, QStringList{"preference store"});
    const QString text = QString::fromStdString(console.str());
    // One newline means one line for the failure and none for the service that registered.
    QCOMPARE(text.count(u'\n'), 1);
    QVERIFY2(text.contains("documents-directory lookup"), qPrintable(text));
    QVERIFY2(text.contains("no folder service"), qPrintable(text));
    QVERIFY2(text.contains("may not work as expected until it is removed from the build"), qPrintable(text));
  }

  void registersTheHostServicesInOrder() {
    const std::vector<PlatformRegistration> services = hostPlatformServices();
    // QCOMPARE leaves the test on a mismatch, so the indexing below is reached only with two
    // entries.
    QCOMPARE(services.size(), size_t(2));
    QCOMPARE(services[0].service, std::string("documents-directory lookup"));
    QCOMPARE(services[1].service, std::string("preference store"));
    std::ostringstream console;
    // Runs the host's real registrations; a failure would be told on the console, so empty output
    // means both succeeded.
    registerPlatformServices(services, console);
    QCOMPARE(console.str(), std::string());
  }
};

REGISTER_TEST(PlatformRegistrationTest)
#include "test_platform_registration.moc"
