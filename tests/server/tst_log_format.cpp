// The access line, the error record and the error block, field by field.
#include "log_format.h"

#include <QTest>
#include <algorithm>

using std::chrono::microseconds;

// Checks log text byte for byte: fixed times, durations and requests go into the formatting
// functions, and the results are compared with literal lines. Qt Test runs a _data function first
// and then the slot of the same name once per row, so the column names and types set there must
// match the slot's QFETCH lines. The two tests without rows build one request and one failure each
// and pass the same pair through the record and the block.
class LogFormatTest : public QObject {
  Q_OBJECT
 private slots:
  void accessLine_data();
  void accessLine();
  void elapsedTime_data();
  void elapsedTime();
  void errorRecordAndBlock();
  void controlCharactersAreEscaped();
};

namespace {
// The last field counts microseconds: 31250 prints as .031250, so the zero padding of the fraction
// shows, as it does for month, day, hour, minute and second.
const LocalTime exampleStart{2024, 3, 5, 9, 7, 2, 31250};
}

void LogFormatTest::accessLine_data() {
  QTest::addColumn<LocalTime>("start");
  QTest::addColumn<qint64>("elapsedMicroseconds");
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("pathAndQuery");
  QTest::addColumn<QByteArray>("line");

  QTest::newRow("the example: two spaces after the time, five after the method")
      << exampleStart << qint64(4512) << QByteArray("GET") << 200 << QByteArray("/")
      << QByteArray("2024-03-05T09:07:02.031250  0:00:00.004512 GET     [200] /\n");
  // 999000 is exactly 999 milliseconds, so the start prints three digits, while 31250 leaves 250
  // microseconds over and prints six. The elapsed time keeps six digits even at zero.
  QTest::newRow("microseconds 000 within the millisecond are left out")
      << LocalTime{2024, 12, 31, 23, 59, 59, 999000} << qint64(0) << QByteArray("HEAD") << 200
      << QByteArray("/") << QByteArray("2024-12-31T23:59:59.999  0:00:00.000000 HEAD    [200] /\n");
  // GET with five spaces fills eight columns, as HEAD does with four. PROPFIND fills eight by
  // itself and still gets one space, so the status moves right by one.
  QTest::newRow("a long method stands unshortened and moves the fields after it")
      << exampleStart << qint64(17) << QByteArray("PROPFIND") << 404 << QByteArray("/x")
      << QByteArray("2024-03-05T09:07:02.031250  0:00:00.000017 PROPFIND [404] /x\n");
  QTest::newRow("the method as received, the query after the path")
      << exampleStart << qint64(5) << QByteArray("get") << 200 << QByteArray("/?a=1")
      << QByteArray("2024-03-05T09:07:02.031250  0:00:00.000005 get     [200] /?a=1\n");
  // 123456789012 microseconds are 34 h, 17 min and 36.789012 s. The second digit of the hours
  // takes up one of the two spaces that stand before shorter times, and hours do not turn into
  // days.
  QTest::newRow("an elapsed time wider than its field is not cut")
      << LocalTime{2024, 1, 2, 3, 4, 5, 6} << qint64(123'456'789'012LL) << QByteArray("POST") << 413
      << QByteArray("/upload")
      << QByteArray("2024-01-02T03:04:05.000006 34:17:36.789012 POST    [413] /upload\n");
}

void LogFormatTest::accessLine() {
  QFETCH(LocalTime, start);
  QFETCH(qint64, elapsedMicroseconds);
  QFETCH(QByteArray, method);
  QFETCH(int, status);
  QFETCH(QByteArray, pathAndQuery);
  QFETCH(QByteArray, line);
  const RequestSummary request{start, microseconds(elapsedMicroseconds), method, pathAndQuery};
  // The :: is needed: inside this slot the plain name finds the slot itself, which takes no
  // arguments.
  QCOMPARE(::accessLine(request, status), line);
}

void LogFormatTest::elapsedTime_data() {
  QTest::addColumn<qint64>("elapsedMicroseconds");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("zero") << qint64(0) << QByteArray("0:00:00.000000");
  // One microsecond short of an hour, so minutes, seconds and fraction all stand at their highest
  // value.
  QTest::newRow("minutes and seconds carry")
      << qint64(3'599'999'999LL) << QByteArray("0:59:59.999999");
  QTest::newRow("hours are a plain number")
      << qint64(36'000'000'000LL) << QByteArray("10:00:00.000000");
}

void LogFormatTest::elapsedTime() {
  QFETCH(qint64, elapsedMicroseconds);
  QFETCH(QByteArray, text);
  QCOMPARE(formatElapsed(microseconds(elapsedMicroseconds)), text);
}

void LogFormatTest::errorRecordAndBlock() {
  const RequestSummary request{exampleStart, microseconds(4512), "POST", "/upload?x=1"};
  const HandlerFailure failure{"the content type names no boundary",
                               "    at handler\n    at router"};
  // Unlike the access line, the record puts a space between date and time and tabs between fields.
  // The stack text has no line feed at its end, so the last one expected here is added by the
  // function.
  QCOMPARE(errorRecord(request, failure),
           QByteArray("[ERROR] 2024-03-05 09:07:02.031250\t0:00:00.004512\tPOST\t/upload?x=1\n"
                      "the content type names no boundary\n    at handler\n    at router\n"));

  // A second later than the request's start, so the block's first line shows which of the two
  // times it uses.
  const LocalTime now{2024, 3, 5, 9, 7, 3, 1000};
  const QByteArray block = errorBlock(now, handlerFailureMessage(request, failure), failure);
  // value() gives an empty array past the end, so a block with too few lines fails a comparison
  // instead of reading out of range.
  const QList<QByteArray> lines = block.split('\n');
  QCOMPARE(lines.value(0), QByteArray("ERROR - 2024-03-05 09:07:03.001"));
  QCOMPARE(lines.value(1), QByteArray("POST /upload?x=1"));
  QCOMPARE(lines.value(2), QByteArray("Error thrown by handler."));
  QCOMPARE(lines.value(3), QByteArray("the content type names no boundary"));
  QCOMPARE(lines.value(4), QByteArray("    at handler"));

  // mid(1, 2) skips the dated first line and takes the two after it.
  QCOMPARE(errorBlock(now, parseFailureMessage(failure), failure).split('\n').mid(1, 2),
           QList<QByteArray>({"Error parsing request.", "the content type names no boundary"}));
  QCOMPARE(errorBlock(now, asynchronousFailureMessage(failure), failure).split('\n').value(1),
           QByteArray("Asynchronous error"));
}

namespace {
// Control bytes other than the line feeds and tabs that give the text its shape.
int strayControls(const QByteArray& text) {
  return int(std::count_if(text.begin(), text.end(), [](char c) {
    // Where char is signed, a byte such as 0xC2 is negative and would count as below 0x20 without
    // the cast.
    const auto byte = uchar(c);
    return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F;
  }));
}
}  // namespace

void LogFormatTest::controlCharactersAreEscaped() {
  // A stored name that forges a log line, colours the terminal and sends a C1 escape.
  const QByteArray name =
      "a\r\n2024-03-05T09:07:02.031  0:00:00.000001 GET     [200] /\x1b[31m\xC2\x9B"
      "2J\x7F";
  // Each control byte becomes \x and two lower-case digits. The C1 character is two bytes in
  // UTF-8, and both are escaped.
  const QByteArray escaped =
      "a\\x0d\\x0a2024-03-05T09:07:02.031  0:00:00.000001 GET     [200] "
      "/\\x1b[31m\\xc2\\x9b2J\\x7f";
  const RequestSummary request{exampleStart, microseconds(1), "POST", "/upload?n=" + name};
  const HandlerFailure failure{"cannot replace /lib/" + name + ": Is a directory",
                               "    at handler"};

  const QByteArray line = ::accessLine(request, 500);
  QVERIFY(line.endsWith("POST    [500] /upload?n=" + escaped + "\n"));
  QCOMPARE(line.count('\n'), 1);

  const QByteArray record = errorRecord(request, failure);
  QCOMPARE(record.split('\n').value(1), "cannot replace /lib/" + escaped + ": Is a directory");
  // One line feed each ends the request line, the message and the single stack line. The name
  // stands in both request and message, so leaving its line feed raw would give five.
  QCOMPARE(record.count('\n'), 3);
  QCOMPARE(strayControls(record), 0);

  const LocalTime now{2024, 3, 5, 9, 7, 3, 0};
  for (const QByteArray& message :
       {handlerFailureMessage(request, failure), parseFailureMessage(failure),
        asynchronousFailureMessage(failure)}) {
    const QByteArray block = errorBlock(now, message, failure);
    QVERIFY2(block.contains("cannot replace /lib/" + escaped + ": Is a directory\n"),
             block.constData());
    QCOMPARE(strayControls(block), 0);
  }
  QCOMPARE(errorBlock(now, handlerFailureMessage(request, failure), failure).split('\n').value(1),
           "POST /upload?n=" + escaped);

  // Letters outside ASCII, a no-break space among them, stay as they are.
  QCOMPARE(escapedControls("\xE6\xB3\xA2\xC2\xA0\xC3\xA9.bin"),
           QByteArray("\xE6\xB3\xA2\xC2\xA0\xC3\xA9.bin"));
}

// The main function made here creates no application object. The .moc include below is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(LogFormatTest)
#include "tst_log_format.moc"
