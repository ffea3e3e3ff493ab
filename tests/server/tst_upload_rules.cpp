// The upload handler's rules for the content type, the boundary and the file names.
#include "upload_rules.h"

#include <QTest>

// Checks the five rule functions of the upload handler by table, without a server or a request.
// Each slot ending in _data fills rows, and Qt Test runs the slot of the same name once per row,
// where QFETCH reads the row's columns by name and type. The slots share no state, so a rule can
// gain a case by one more row. The rows also pin what the rules do not do, such as ignoring letter
// case or unpacking quotes, so a more lenient parser fails here.
class UploadRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void contentType_data();
  void contentType();
  void boundary_data();
  void boundary();
  void clientFileName_data();
  void clientFileName();
  void storedName_data();
  void storedName();
  void nameProblems_data();
  void nameProblems();
};

void UploadRulesTest::contentType_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<bool>("isForm");
  QTest::newRow("a form with a boundary") << QByteArray("multipart/form-data; boundary=x") << true;
  // The rule is a prefix match: no semicolon or end of text is needed after the type.
  QTest::newRow("anything may follow") << QByteArray("multipart/form-datax") << true;
  QTest::newRow("capital letters") << QByteArray("Multipart/Form-Data; boundary=x") << false;
  QTest::newRow("url-encoded") << QByteArray("application/x-www-form-urlencoded") << false;
  QTest::newRow("text") << QByteArray("text/plain") << false;
  // The type must start at the first byte, so the value is not trimmed before the match.
  QTest::newRow("a leading space") << QByteArray(" multipart/form-data") << false;
}

void UploadRulesTest::contentType() {
  QFETCH(QByteArray, value);
  QFETCH(bool, isForm);
  QCOMPARE(isFormDataType(value), isForm);
}

void UploadRulesTest::boundary_data() {
  QTest::addColumn<QByteArray>("value");
  // An optional column keeps "no boundary" apart from a boundary that is empty.
  QTest::addColumn<std::optional<QByteArray>>("boundary");
  using B = std::optional<QByteArray>;
  QTest::newRow("plain") << QByteArray("multipart/form-data; boundary=abc") << B("abc");
  QTest::newRow("quotes stay") << QByteArray("multipart/form-data; boundary=\"abc\"")
                               << B("\"abc\"");
  QTest::newRow("a later parameter stays")
      << QByteArray("multipart/form-data; boundary=abc; charset=utf-8") << B("abc; charset=utf-8");
  QTest::newRow("spaces stay") << QByteArray("multipart/form-data; boundary= abc ") << B(" abc ");
  // The value runs from the first "boundary=" to the second: "a;boundary=b" is cut to "a;", with
  // the semicolon kept.
  QTest::newRow("up to the next boundary=")
      << QByteArray("multipart/form-data; boundary=a;boundary=b") << B("a;");
  QTest::newRow("letter case matters") << QByteArray("multipart/form-data; Boundary=abc") << B();
  QTest::newRow("none") << QByteArray("multipart/form-data") << B();
}

void UploadRulesTest::boundary() {
  QFETCH(QByteArray, value);
  QFETCH(std::optional<QByteArray>, boundary);
  QCOMPARE(boundaryOf(value), boundary);
}

void UploadRulesTest::clientFileName_data() {
  QTest::addColumn<QString>("disposition");
  QTest::addColumn<std::optional<QString>>("name");
  using N = std::optional<QString>;
  QTest::newRow("a file field") << QString("form-data; name=\"file\"; filename=\"wave.bin\"")
                                << N("wave.bin");
  QTest::newRow("a text field") << QString("form-data; name=\"note\"") << N();
  // An empty filename counts as no file name at all, like a text field.
  QTest::newRow("an empty filename") << QString("form-data; name=\"file\"; filename=\"\"") << N();
  // An empty filename does not end the search, so the second parameter supplies the name.
  QTest::newRow("an empty one, then a real one")
      << QString("form-data; filename=\"\"; filename=\"b.bin\"") << N("b.bin");
  QTest::newRow("the extended form is not looked at")
      << QString("form-data; filename*=UTF-8''w%C3%A9.bin") << N();
  QTest::newRow("no closing quote") << QString("form-data; filename=\"wave.bin") << N();
  QTest::newRow("case-sensitive") << QString("form-data; FileName=\"wave.bin\"") << N();
  // The header reads filename="a\"b". The quote after the backslash closes the name, which leaves
  // a and one backslash.
  QTest::newRow("no escapes: a backslash ends nothing")
      << QString("form-data; filename=\"a\\\"b\"") << N("a\\");
  QTest::newRow("a name outside ASCII")
      << QString::fromUtf8("form-data; filename=\"波形.bin\"") << N(QString::fromUtf8("波形.bin"));
}

void UploadRulesTest::clientFileName() {
  QFETCH(QString, disposition);
  QFETCH(std::optional<QString>, name);
  QCOMPARE(clientFileNameOf(disposition), name);
}

void UploadRulesTest::storedName_data() {
  QTest::addColumn<QString>("clientName");
  QTest::addColumn<QString>("stored");
  QTest::newRow("a bare name") << QString("wave.bin") << QString("wave.bin");
  // Both kinds of separator cut the path whatever system the test runs on, because the client may
  // run another one.
  QTest::newRow("a Windows path") << QString("C:\\Users\\user\\wave.bin") << QString("wave.bin");
  QTest::newRow("a climb up") << QString("../../wave.bin") << QString("wave.bin");
  QTest::newRow("mixed separators") << QString("a/b\\c.txt") << QString("c.txt");
  // Nothing follows the last slash, and an empty result stands for "no usable name".
  QTest::newRow("ends in a slash") << QString("folder/") << QString();
  QTest::newRow("dot dot") << QString("..") << QString();
  QTest::newRow("a dot after a path") << QString("x\\.") << QString();
  QTest::newRow("a hidden name stays") << QString(".hidden") << QString(".hidden");
}

void UploadRulesTest::storedName() {
  QFETCH(QString, clientName);
  QFETCH(QString, stored);
  QCOMPARE(storedNameOf(clientName), stored);
}

void UploadRulesTest::nameProblems_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("posixTakesIt");
  QTest::addColumn<bool>("windowsTakesIt");
  QTest::newRow("a plain name") << QString("wave.bin") << true << true;
  // The length 7 is passed because a NUL would otherwise end the text: a, NUL, b, dot, b, i, n.
  QTest::newRow("a NUL") << QString::fromUtf16(u"a\0b.bin", 7) << false << false;
  QTest::newRow("a colon") << QString("a:b.bin") << true << false;
  QTest::newRow("a question mark") << QString("what?.bin") << true << false;
  QTest::newRow("a control character") << QString("a\tb") << true << false;
  QTest::newRow("a device name") << QString("con") << true << false;
  // The extension does not free a device name: the part before the dot decides.
  QTest::newRow("a device name with an extension") << QString("COM1.bin") << true << false;
  QTest::newRow("not quite a device name") << QString("COM0.bin") << true << true;
  QTest::newRow("a trailing dot") << QString("wave.") << true << false;
}

void UploadRulesTest::nameProblems() {
  QFETCH(QString, name);
  QFETCH(bool, posixTakesIt);
  QFETCH(bool, windowsTakesIt);
  // An empty answer means the name is accepted. The style is an argument, so both sets of rules
  // are checked on every platform.
  QCOMPARE(fileNameProblem(name, PathStyle::Posix).isEmpty(), posixTakesIt);
  QCOMPARE(fileNameProblem(name, PathStyle::Windows).isEmpty(), windowsTakesIt);
}

QTEST_APPLESS_MAIN(UploadRulesTest)
#include "tst_upload_rules.moc"
