// The platform registration: the services one after another, a failing one told on the console.
#include "documents_directory.h"
#include "platform_registration.h"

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

  // A platform without a documents lookup names no folder, and the scan and the uploads are told
  // why.
  void noLookupNamesNoFolder() {
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             (void)DocumentsDirectory::absolutePath(DocumentsDirectory::Lookup()));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, (void)DocumentsDirectory::absolutePath([] {
                               return QStringLiteral("relative/Documents");
                             }));
  }
};

QTEST_GUILESS_MAIN(PlatformRegistrationTest)
#include "tst_platform_registration.moc"
