// The upload server over real sockets, against real clients: Python's http.client for raw
// requests and curl for uploads as a user makes them.
#include "asset_store.h"
#include "server_host_process.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {
// Request bytes travel to the probe inside JSON, whose strings cannot hold raw bytes; base64
// carries NULs and bytes that are not UTF-8 unchanged.
QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// Has the probe send `pieces` in turn on one connection and report the replies it reads. `methods`
// names the request method behind each expected reply, in order: a reader must know that a reply
// answers HEAD, since such a reply has no body whatever its headers say. The flags add a pause
// between pieces, a check that the server closes, and a close of the sending side after the last
// piece.
QJsonObject exchange(quint16 port, const QList<QByteArray>& pieces, const QStringList& methods,
                     int pauseMs = 0, bool checkEof = false, bool halfClose = false) {
  // Pieces stay separate entries rather than one joined string, so the caller decides where the
  // stream is split.
  QJsonArray encoded;
  for (const QByteArray& piece : pieces)
    encoded.append(base64(piece));
  return runProbe({{"kind", "exchange"},
                   {"port", port},
                   {"pieces", encoded},
                   {"methods", QJsonArray::fromStringList(methods)},
                   {"pause_ms", pauseMs},
                   {"check_eof", checkEof},
                   {"half_close", halfClose}});
}

// An absent "replies" key gives an empty list, so callers compare the size before indexing, or use
// value(0), which yields a default reply instead of asserting.
QList<ProbeReply> repliesOf(const QJsonObject& result) {
  QList<ProbeReply> replies;
  for (const QJsonValue& reply : result["replies"].toArray())
    replies.append(ProbeReply::from(reply.toObject()));
  return replies;
}

// The target is pasted in as it stands, so a test can send a target no proper client would, such
// as "/#top". With no body and no length header, the next request may follow directly, and joining
// several results makes a pipeline.
QByteArray request(const QByteArray& method, const QByteArray& target) {
  return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Builds one multipart part for the fixed boundary B. Each line in `headers` must bring its own
// CRLF; the CRLF added here is then the blank line that ends them. The closing "--B--" is left to
// the caller, so that tests can cut it short or leave it out.
QByteArray part(const QByteArray& headers, const QByteArray& content) {
  return "--B\r\n" + headers + "\r\n" + content + "\r\n";
}

// The name goes between the quotes without escaping, so backslashes, "../" and even a NUL reach
// the server raw. An empty name gives filename="", as a browser sends when no file was chosen.
QByteArray filePart(const QByteArray& fileName, const QByteArray& content) {
  return part("Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
                  "\"\r\nContent-Type: application/octet-stream\r\n",
              content);
}

// A null content type leaves the header out, while an empty one would send it without a value.
// Content-Length is taken from the body given here, so chopping the result afterwards yields a
// request that promises more bytes than arrive.
QByteArray postUpload(const QByteArray& contentType, const QByteArray& body) {
  QByteArray head = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!contentType.isNull())
    head += "Content-Type: " + contentType + "\r\n";
  return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The generator fills whole 32-bit words, so `size` has to be a multiple of 4, as it is for the
// callers here: 4000 bytes are 1000 words. With other sizes the last one to three bytes would stay
// uninitialized.
QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

// A file that cannot be opened reads as "<missing>", so that a comparison with empty content tells
// a stored empty file from no file at all.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces any former content. The file is closed on return, so curl or the server sees the full
// bytes afterwards.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden files are listed too, because the server's part files begin with a dot (".upload-*") and
// must count as leftovers. A folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Runs curl to completion; its exit code, and its output in `out`.
int curl(const QStringList& arguments, QByteArray* out = nullptr, QByteArray* err = nullptr) {
  QProcess process;
  // -sS drops the progress meter but keeps error messages. curl's own limit of 60 s lies below the
  // 90 s wait, so a hanging transfer ends with curl's exit code and message rather than with a
  // killed process.
  process.start(QStringLiteral(CURL), QStringList{"-sS", "--max-time", "60"} + arguments);
  process.waitForFinished(90'000);
  if (out)
    *out = process.readAllStandardOutput();
  if (err)
    *err = process.readAllStandardError();
  // A crashed or killed curl gives -1, which cannot be mistaken for the 0 of success.
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Matches the two leading fields of an access line: a time with three or six decimals, two spaces,
// then h:mm:ss with six decimals. There is no end anchor, because the method, status and target
// after them are compared separately.
const QRegularExpression accessLineShape(
    "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?  \\d:\\d\\d:\\d\\d\\.\\d{6} ");
}  // namespace

// The tests share one server process, _host, so its logs grow and its library folder carries over
// from test to test. A test therefore notes the log size first and looks only beyond it, or waits
// for a line of its own, and it clears or creates the files it depends on. Tests that need other
// limits start a second host of their own.
class ServerSocketsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void replies_data();
  void replies();
  void uploads_data();
  void uploads();
  void handlerFailureIsLoggedAndServingGoesOn();
  void secondUploadReplacesTheFirst();
  void linkInTheLibraryIsReplacedNotWrittenThrough();
  void curlUploadArrivesByteForByte();
  void pipelinedRequestsAnswerInOrder();
  void halfCloseAfterRequests_data();
  void halfCloseAfterRequests();
  void halfCloseIsAnsweredEveryTime();
  void slowClientIsServed();
  void clientVanishingMidUploadLeavesNothing();
  void concurrentUploadsNeverMix();
  void timeouts_data();
  void timeouts();
  void connectionLimitQueuesFurtherClients();
  void busyAddressWaitsItsTurn_data();
  void busyAddressWaitsItsTurn();
  void twentyUploadsAtOnceFromOneAddressAreAllStored();
  void writesOnlyFromTheServersOwnPageAndNames_data();
  void writesOnlyFromTheServersOwnPageAndNames();
  void largeUploadFromAnotherSiteIsRefusedBeforeItsBody();
  void pageIsServedWhateverTheName();
  void programBindsPort8080Exclusively();
  void programRunsOnWhenPort8080IsTaken();

 private:
  // The lines the host printed on standard output since `before` bytes.
  QList<QByteArray> newOutputLines(qsizetype before);

  // The body limit leaves room for the largest upload here, 6 MiB or 6,291,456 bytes. The stall
  // limit of 5 s is far above the 5 ms pauses of slowClientIsServed().
  ServerHostProcess _host{{"--max-body-bytes", "10000000", "--stall-ms", "5000"}};
};

// Qt Test runs this before the data functions and tests, and a failure here skips them all, so the
// others may rely on a running server and a known port.
void ServerSocketsTest::initTestCase() { QVERIFY(_host.start()); }

// Text that ends in a line feed splits into its lines plus one empty piece: "a\nb\n" gives "a",
// "b" and "". Dropping the last piece would also drop a half-arrived line, so callers first wait
// until the output ends in the line they expect.
QList<QByteArray> ServerSocketsTest::newOutputLines(qsizetype before) {
  QList<QByteArray> lines = _host.output().sliced(before).split('\n');
  lines.removeLast();  // after the last line feed
  return lines;
}

// The expected page type and length are computed from the page asset itself, so editing the page
// does not break these rows. "<page>" stands in for the content, which replies() looks up.
void ServerSocketsTest::replies_data() {
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("body");  // "<page>" for the upload page
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QByteArray>("contentLength");
  QTest::addColumn<QByteArray>("accessLineEnd");  // empty: no access line

  const QByteArray page = "<page>";
  // The expected charset depends on the page's bytes: it is named when the page holds the byte
  // 0x80, which occurs in the UTF-8 form of typographic dashes and quotes.
  const QByteArray html = AssetStore::readBytes("assets/index.html").contains('\x80')
                              ? "text/html; charset=utf-8"
                              : "text/html";
  const QByteArray pageLength =
      QByteArray::number(AssetStore::readBytes("assets/index.html").size());
  const QByteArray plain = "text/plain; charset=utf-8";
  QTest::newRow("GET / gives the page") << QByteArray("GET") << QByteArray("/") << 200 << page
                                        << html << pageLength << QByteArray("GET     [200] /");
  // The log is expected to show the method as the client wrote it, not in capitals.
  QTest::newRow("get in lower case gives the page too")
      << QByteArray("get") << QByteArray("/") << 200 << page << html << pageLength
      << QByteArray("get     [200] /");
  // The type must match that of GET, but the length is expected to be 0 and not the size of the
  // page.
  QTest::newRow("HEAD / gives the headers with content-length 0")
      << QByteArray("HEAD") << QByteArray("/") << 200 << QByteArray() << html << QByteArray("0")
      << QByteArray("HEAD    [200] /");
  QTest::newRow("a query is logged after the path")
      << QByteArray("GET") << QByteArray("/?a=1") << 200 << page << html << pageLength
      << QByteArray("GET     [200] /?a=1");
  // The access line pads the method to 7 columns before the space and the status: "GET" is
  // followed by 4 + 1 = 5 spaces, "DELETE" by 2.
  for (const auto& [method, target] :
       QList<std::pair<QByteArray, QByteArray>>{{"GET", "/upload"},
                                                {"POST", "/"},
                                                {"DELETE", "/upload"},
                                                {"GET", "/index.html"},
                                                {"GET", "/upload/"}}) {
    QTest::addRow("%s %s is not found", method.constData(), target.constData())
        << method << target << 404 << QByteArray("Route not found") << plain << QByteArray("15")
        << QByteArray(method.leftJustified(7, ' ') + " [404] " + target);
  }
  // At 8 letters the method is longer than its 7 columns; it is not cut, so the status moves one
  // column to the right.
  QTest::newRow("a long method moves the fields after it")
      << QByteArray("PROPFIND") << QByteArray("/") << 404 << QByteArray("Route not found") << plain
      << QByteArray("15") << QByteArray("PROPFIND [404] /");
  // The empty last column makes replies() expect no access line for this request and look for the
  // parse error on standard error instead.
  QTest::newRow("a fragment is a bad request, not logged")
      << QByteArray("GET") << QByteArray("/#top") << 400 << QByteArray("Bad Request")
      << QByteArray("text/plain") << QByteArray("11") << QByteArray();
}

// Each row sends its request and then a marker request on the same connection. The marker shows
// that the connection is still usable, even after a 400, and its access line tells when the log of
// the first request is complete.
void ServerSocketsTest::replies() {
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, target);
  QFETCH(int, status);
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, contentLength);
  QFETCH(QByteArray, accessLineEnd);

  const qsizetype before = _host.output().size();
  // The row's title makes the marker's target unique in a log shared by all rows. Percent-encoding
  // turns the spaces and slashes of the title into characters a request line may carry.
  const QByteArray marker = "/?after=" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
  const QList<ProbeReply> replies = repliesOf(
      exchange(_host.port(), {request(method, target) + request("GET", marker)}, {method, "GET"}));
  QCOMPARE(replies.size(), 2);
  const ProbeReply& reply = replies[0];
  QCOMPARE(reply.status, status);
  QCOMPARE(reply.body, body == "<page>" ? AssetStore::readBytes("assets/index.html") : body);
  QCOMPARE(reply.header("content-type"), contentType);
  QCOMPARE(reply.header("content-length"), contentLength);
  QCOMPARE(reply.header("x-frame-options"), QByteArray("SAMEORIGIN"));
  QCOMPARE(reply.header("x-content-type-options"), QByteArray("nosniff"));
  QCOMPARE(reply.header("x-xss-protection"), QByteArray("1; mode=block"));
  QCOMPARE(reply.header("x-powered-by"), QByteArray("vemradyne"));
  // The value changes with the clock, so only its shape is checked: weekday, day, month, year and
  // time, in GMT.
  QVERIFY(
      QRegularExpression("^[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$")
          .match(QString::fromLatin1(reply.header("date")))
          .hasMatch());
  // The length is already given by Content-Length, and HTTP does not allow both ways of framing in
  // one message.
  QVERIFY(reply.header("transfer-encoding").isNull());

  // Replies come over the socket and the log over the process's output, so a reply can be here
  // before its line is. The marker's line comes last; once it is in, the lines before it can be
  // counted.
  QTRY_VERIFY(_host.output().endsWith(marker + '\n'));
  const QList<QByteArray> lines = newOutputLines(before);
  // The marker accounts for one line and a logged request for another; the rejected request leaves
  // the marker's alone.
  QCOMPARE(lines.size(), accessLineEnd.isEmpty() ? 1 : 2);
  if (!accessLineEnd.isEmpty()) {
    // The space put in front ties the match to the start of the method field, so a longer word
    // ending in the same letters does not pass.
    QVERIFY2(lines[0].endsWith(" " + accessLineEnd), lines[0].constData());
    QVERIFY2(accessLineShape.match(QString::fromLatin1(lines[0])).hasMatch(), lines[0].constData());
  } else {
    QVERIFY(
        _host.errors().contains("\nError parsing request.\nthe request URI carries a fragment\n"));
  }
}

// Each row is one POST and what it must leave in the library. Many rows expect 500: they pin down
// which malformed or unusual forms the server turns down, so a more lenient parser would show up
// here.
void ServerSocketsTest::uploads_data() {
  QTest::addColumn<QByteArray>("contentType");  // null: no content-type header
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<int>("status");
  QTest::addColumn<QByteArray>("replyBody");
  QTest::addColumn<QByteArray>("replyType");
  QTest::addColumn<QString>("storedName");  // empty: nothing stored
  QTest::addColumn<QByteArray>("storedContent");

  const QByteArray form = "multipart/form-data; boundary=B";
  const QByteArray plainUtf8 = "text/plain; charset=utf-8";
  // The content ends in near misses of the delimiter: "\r\n--C" differs from "\r\n--B" in its last
  // byte, and "-B" has one dash too few. A parser that drops or misplaces bytes after a partial
  // match would damage the stored file.
  const QByteArray wave = randomBytes(64 * 1024) + "\r\n--C\r\n-B\r\n\r\n";
  const QByteArray uploaded = "File uploaded: wave.bin";
  const QByteArray failed = "Internal Server Error";
  const QByteArray noFile = "No file found in request.";
  const QByteArray closing = "--B--\r\n";

  QTest::newRow("a browser form with one file field stores it, creating the library folder")
      << form << filePart("wave.bin", wave) + closing << 200 << uploaded << plainUtf8
      << QString("wave.bin") << wave;
  QTest::newRow("a file of zero bytes is stored empty")
      << form << filePart("wave.bin", "") + closing << 200 << uploaded << plainUtf8
      << QString("wave.bin") << QByteArray();
  // The null entry sends no Content-Type header at all. The mixed-case entry shows that the type
  // is expected to be matched by exact case.
  for (const QByteArray& type :
       {QByteArray(), QByteArray("application/x-www-form-urlencoded"), QByteArray("text/plain"),
        QByteArray("Multipart/Form-Data; boundary=B")})
    QTest::addRow("content type '%s' is refused", type.constData())
        << type << filePart("wave.bin", "x") + closing << 400 << QByteArray("Invalid content-type")
        << plainUtf8 << QString() << QByteArray();
  // The type itself is accepted, so this fails later than the rows above, with 500 instead of 400.
  QTest::newRow("a form type without a boundary fails the handler")
      << QByteArray("multipart/form-data") << filePart("wave.bin", "x") + closing << 500 << failed
      << QByteArray("text/plain") << QString() << QByteArray();
  // With the quotes kept as part of the boundary, the delimiter sought begins with --"B", while
  // the body is built with --B.
  QTest::newRow("a boundary in double quotes is used as found, so the body does not parse")
      << QByteArray("multipart/form-data; boundary=\"B\"") << filePart("wave.bin", "x") + closing
      << 500 << failed << QByteArray("text/plain") << QString() << QByteArray();
  QTest::newRow("a boundary followed by another parameter does not parse either")
      << QByteArray("multipart/form-data; boundary=B; charset=utf-8")
      << filePart("wave.bin", "x") + closing << 500 << failed << QByteArray("text/plain")
      << QString() << QByteArray();
  // Browsers send the file field with an empty name and no content when the user has chosen
  // nothing.
  QTest::newRow("a form sent without a chosen file has no file")
      << form << filePart("", "") + closing << 500 << noFile << plainUtf8 << QString()
      << QByteArray();
  QTest::newRow("a form of one text field has no file")
      << form << part("Content-Disposition: form-data; name=\"note\"\r\n", "hello") + closing << 500
      << noFile << plainUtf8 << QString() << QByteArray();
  QTest::newRow("a text field ahead of the file part is passed over")
      << form
      << part("Content-Disposition: form-data; name=\"note\"\r\n", "hello") +
             filePart("wave.bin", wave) + closing
      << 200 << uploaded << plainUtf8 << QString("wave.bin") << wave;
  // uploads() compares the whole folder listing, so a stored other.bin would fail this row.
  QTest::newRow("of two file parts only the first is stored")
      << form << filePart("wave.bin", wave) + filePart("other.bin", "second") + closing << 200
      << uploaded << plainUtf8 << QString("wave.bin") << wave;
  QTest::newRow("a Windows path is stored under its last component")
      << form << filePart("C:\\Users\\user\\wave.bin", "w") + closing << 200 << uploaded
      << plainUtf8 << QString("wave.bin") << QByteArray("w");
  // The directories are dropped and the last component is kept, so "../../wave.bin" becomes
  // wave.bin in the library. The next two rows have "" and ".." as last component, which leaves no
  // usable name.
  QTest::newRow("a climb out of the folder is stored inside it")
      << form << filePart("../../wave.bin", "w") + closing << 200 << uploaded << plainUtf8
      << QString("wave.bin") << QByteArray("w");
  QTest::newRow("a name ending in a slash counts as none")
      << form << filePart("folder/", "w") + closing << 500 << noFile << plainUtf8 << QString()
      << QByteArray();
  QTest::newRow("a name that is .. counts as none")
      << form << filePart("..", "w") + closing << 500 << noFile << plainUtf8 << QString()
      << QByteArray();
  // The reply's length must count bytes, not characters: 15 for "File uploaded: ", 6 for the two
  // characters in UTF-8 and 4 for ".bin" make 25, although the text has 21 characters.
  QTest::newRow("a name outside ASCII is stored and its answer is text to show")
      << form << filePart("\xE6\xB3\xA2\xE5\xBD\xA2.bin", "w") + closing << 200
      << QByteArray("File uploaded: \xE6\xB3\xA2\xE5\xBD\xA2.bin") << plainUtf8
      << QString::fromUtf8("\xE6\xB3\xA2\xE5\xBD\xA2.bin") << QByteArray("w");
  QTest::newRow("a part without content-disposition ahead of the file fails the handler")
      << form << part("Content-Type: text/plain\r\n", "x") + filePart("wave.bin", "w") + closing
      << 500 << failed << QByteArray("text/plain") << QString() << QByteArray();
  // Content-Length covers exactly what is sent, so the request is whole as HTTP while the form
  // inside it is not. The file's content has already arrived in full and must still be discarded.
  QTest::newRow("a body that stops before the closing delimiter stores nothing")
      << form << filePart("wave.bin", wave) << 500 << failed << QByteArray("text/plain")
      << QString() << QByteArray();
  // Here just the CRLF after "--B--" is missing, and the form is still expected to count as
  // incomplete.
  QTest::newRow("a body that stops right after the closing delimiter stores nothing")
      << form << filePart("wave.bin", wave) + "--B--" << 500 << failed << QByteArray("text/plain")
      << QString() << QByteArray();
  // The explicit length of 9 is needed: built from the pointer alone, the name would end at the
  // NUL and be "wa".
  QTest::newRow("a name with a NUL fails the handler")
      << form << filePart(QByteArray("wa\0ve.bin", 9), "w") + closing << 500 << failed
      << QByteArray("text/plain") << QString() << QByteArray();
}

void ServerSocketsTest::uploads() {
  QFETCH(QByteArray, contentType);
  QFETCH(QByteArray, body);
  QFETCH(int, status);
  QFETCH(QByteArray, replyBody);
  QFETCH(QByteArray, replyType);
  QFETCH(QString, storedName);
  QFETCH(QByteArray, storedContent);

  // Every row starts without a library folder, so the listing below shows exactly what this
  // request left behind, and the server has to create the folder itself.
  QVERIFY(QDir(_host.libraryFolder()).removeRecursively());
  const QList<ProbeReply> replies =
      repliesOf(exchange(_host.port(), {postUpload(contentType, body)}, {"POST"}));
  QCOMPARE(replies.size(), 1);
  QCOMPARE(replies[0].status, status);
  QCOMPARE(replies[0].body, replyBody);
  QCOMPARE(replies[0].header("content-type"), replyType);
  // The length is in bytes, as QByteArray counts them.
  QCOMPARE(replies[0].header("content-length"), QByteArray::number(replyBody.size()));
  if (storedName.isEmpty()) {
    // The listing includes hidden files, so a part file left by a failed upload fails the test as
    // well.
    QVERIFY(filesIn(_host.libraryFolder()).isEmpty());
  } else {
    QCOMPARE(filesIn(_host.libraryFolder()), QStringList{storedName});
    QCOMPARE(readFile(_host.libraryFolder() + '/' + storedName), storedContent);
  }
}

// The failing upload sits between two GETs on one connection. The third reply proves that the
// failure neither closed the connection nor left bytes of the bad body to be read as the next
// request.
void ServerSocketsTest::handlerFailureIsLoggedAndServingGoesOn() {
  const QList<ProbeReply> replies = repliesOf(exchange(
      _host.port(),
      {request("GET", "/?before") + postUpload("multipart/form-data", filePart("wave.bin", "x")) +
       request("GET", "/?after")},
      {"GET", "POST", "GET"}));
  QCOMPARE(replies.size(), 3);
  QCOMPARE(replies[1].status, 500);
  QCOMPARE(replies[2].status, 200);
  QTRY_VERIFY(_host.output().endsWith("/?after\n"));
  // Between the two access lines: the error record of the failed request, and no access line.
  const QByteArray output = _host.output();
  // "/?before\n" is 9 bytes long, so the slice begins on the line after that request's access
  // line.
  const qsizetype from = output.lastIndexOf("/?before\n") + 9;
  QList<QByteArray> between = output.sliced(from).split('\n');
  between.removeLast();
  QVERIFY2(between.first().startsWith("[ERROR] ") && between.first().endsWith("\tPOST\t/upload"),
           between.first().constData());
  // value(1) gives an empty array if the record has a single line, so the comparison fails cleanly
  // instead of reading past the end.
  QCOMPARE(between.value(1), QByteArray("the content type names no boundary"));
  QVERIFY(between.last().endsWith("[200] /?after"));
  // The last line, the access line of the third request, is left out; none of those before it may
  // report the 500.
  for (const QByteArray& line : between.first(between.size() - 1))
    QVERIFY2(!line.contains("[500]"), line.constData());
  // Standard error arrives separately from standard output, so seeing "/?after" there does not
  // mean that this text is in yet.
  QTRY_VERIFY(
      _host.errors().contains("Error thrown by handler.\nthe content type names no boundary"));
  const QByteArray errors = _host.errors();
  // Earlier tests may have left records too, so the last "ERROR - " is taken. Its lines are the
  // heading, the request and then the message.
  const QList<QByteArray> block = errors.sliced(errors.lastIndexOf("ERROR - ")).split('\n');
  QCOMPARE(block.value(1), QByteArray("POST /upload"));
  QCOMPARE(block.value(2), QByteArray("Error thrown by handler."));
}

// The order matters: the long file comes first. If the 5 bytes of "short" were written over the
// old file without cutting it, 49,995 letters L would remain behind them.
void ServerSocketsTest::secondUploadReplacesTheFirst() {
  const QByteArray form = "multipart/form-data; boundary=B";
  for (const QByteArray& content : {QByteArray(50'000, 'L'), QByteArray("short")}) {
    const QList<ProbeReply> replies = repliesOf(exchange(
        _host.port(), {postUpload(form, filePart("again.bin", content) + "--B--\r\n")}, {"POST"}));
    QCOMPARE(replies.value(0).status, 200);
    QCOMPARE(readFile(_host.libraryFolder() + "/again.bin"), content);
  }
}

void ServerSocketsTest::linkInTheLibraryIsReplacedNotWrittenThrough() {
  // uploads() may have removed the folder, and this test can also be run by itself, so the folder
  // is made here.
  QVERIFY(QDir().mkpath(_host.libraryFolder()));
  QTemporaryDir outside;
  const QString victim = outside.path() + "/victim.bin";
  QVERIFY(writeFile(victim, "keep me"));
  const QString link = _host.libraryFolder() + "/linked.bin";
  // Creating a link fails if the name is taken, so a leftover of that name is removed first. The
  // result is not checked, because usually there is nothing to remove.
  QFile::remove(link);
  QVERIFY(QFile::link(victim, link));
  const QList<ProbeReply> replies = repliesOf(exchange(
      _host.port(),
      {postUpload("multipart/form-data; boundary=B", filePart("linked.bin", "new") + "--B--\r\n")},
      {"POST"}));
  QCOMPARE(replies.value(0).status, 200);
  QCOMPARE(readFile(victim), QByteArray("keep me"));
  // Reading the link's path would give "new" in either case, as reading follows links. That the
  // entry is no longer a link, and that the file outside is unchanged, is what shows it was
  // replaced.
  QVERIFY(!QFileInfo(link).isSymLink());
  QCOMPARE(readFile(link), QByteArray("new"));
}

// At 6 MiB curl announces the body with Expect: 100-continue and holds it back for a moment. -v
// puts the server's interim answer on standard error, where the test looks for it.
void ServerSocketsTest::curlUploadArrivesByteForByte() {
  QTemporaryDir scratch;
  const QByteArray content = randomBytes(6 * 1024 * 1024);
  QVERIFY(writeFile(scratch.path() + "/wave.bin", content));
  QByteArray out, err;
  QCOMPARE(curl({"-v", "-F", "file=@" + scratch.path() + "/wave.bin",
                 QString("http://127.0.0.1:%1/upload").arg(_host.port())},
                &out, &err),
           0);
  QCOMPARE(out, QByteArray("File uploaded: wave.bin"));
  QVERIFY2(err.contains("< HTTP/1.1 100 Continue"), err.constData());
  QCOMPARE(readFile(_host.libraryFolder() + "/wave.bin"), content);
  QTRY_VERIFY(_host.output().endsWith("POST    [200] /upload\n"));
}

// All four requests go out in one piece. The HEAD in the middle is the delicate one: any body
// bytes sent after its headers would be taken for the start of the next reply and spoil those that
// follow.
void ServerSocketsTest::pipelinedRequestsAnswerInOrder() {
  const QList<ProbeReply> replies =
      repliesOf(exchange(_host.port(),
                         {request("GET", "/") + request("HEAD", "/") + request("GET", "/nope") +
                          request("GET", "/?last")},
                         {"GET", "HEAD", "GET", "GET"}));
  QCOMPARE(replies.size(), 4);
  QCOMPARE(replies[0].status, 200);
  QCOMPARE(replies[1].status, 200);
  QVERIFY(replies[1].body.isEmpty());
  QCOMPARE(replies[2].status, 404);
  QCOMPARE(replies[3].body, AssetStore::readBytes("assets/index.html"));
}

// The lists `statuses` and `bodies` run in parallel and have one entry for each reply, so they
// must have equal lengths.
void ServerSocketsTest::halfCloseAfterRequests_data() {
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<QStringList>("methods");
  QTest::addColumn<QList<int>>("statuses");
  QTest::addColumn<QList<QByteArray>>("bodies");  // "<page>" for the upload page
  QTest::addColumn<QString>("storedName");        // empty: nothing to look for
  QTest::addColumn<QByteArray>("storedContent");  // null: the file must not exist

  const QByteArray page = "<page>";
  const QByteArray form = "multipart/form-data; boundary=B";
  const QByteArray wave = randomBytes(3 * 1024 * 1024);
  QTest::newRow("GET over HTTP/1.1") << request("GET", "/") << QStringList{"GET"} << QList<int>{200}
                                     << QList<QByteArray>{page} << QString() << QByteArray();
  QTest::newRow("GET over HTTP/1.0")
      << QByteArray("GET / HTTP/1.0\r\n\r\n") << QStringList{"GET"} << QList<int>{200}
      << QList<QByteArray>{page} << QString() << QByteArray();
  QTest::newRow("pipelined requests, answered in order")
      << request("GET", "/") + request("HEAD", "/") + request("GET", "/nope") +
             request("GET", "/?last")
      << QStringList{"GET", "HEAD", "GET", "GET"} << QList<int>{200, 200, 404, 200}
      << QList<QByteArray>{page, "", "Route not found", page} << QString() << QByteArray();
  QTest::newRow("an upload is answered and stored")
      << postUpload(form, filePart("half.bin", wave) + "--B--\r\n") << QStringList{"POST"}
      << QList<int>{200} << QList<QByteArray>{"File uploaded: half.bin"} << QString("half.bin")
      << wave;
  // "GET / HT" breaks off inside the request line. The whole request before it must still get its
  // reply, and the fragment must not draw a 400 or 408.
  QTest::newRow("a request cut short after a whole one: only the whole one is answered")
      << request("GET", "/") + "GET / HT" << QStringList{"GET"} << QList<int>{200}
      << QList<QByteArray>{page} << QString() << QByteArray();
  // The headers still promise the full body, but its last 1000 bytes never come, the closing
  // delimiter among them. With no methods listed, the probe is to find no reply before the
  // connection ends.
  QTest::newRow("an upload cut short gets no reply and stores nothing")
      << postUpload(form, filePart("cut.bin", wave) + "--B--\r\n").chopped(1000) << QStringList{}
      << QList<int>{} << QList<QByteArray>{} << QString("cut.bin") << QByteArray();
}

// The client closes its sending side right after its requests: each one received whole is
// answered, in order and byte for byte, and then the server closes the connection.
void ServerSocketsTest::halfCloseAfterRequests() {
  QFETCH(QByteArray, sent);
  QFETCH(QStringList, methods);
  QFETCH(QList<int>, statuses);
  QFETCH(QList<QByteArray>, bodies);
  QFETCH(QString, storedName);
  QFETCH(QByteArray, storedContent);
  // An earlier file of the same name is removed, so what is found afterwards comes from this row
  // alone.
  if (!storedName.isEmpty())
    QFile::remove(_host.libraryFolder() + '/' + storedName);

  const QJsonObject result = exchange(_host.port(), {sent}, methods, 0, true, true);
  const QList<ProbeReply> replies = repliesOf(result);
  // A failed comparison returns from the test, so the loop below indexes the expected lists within
  // their bounds.
  QCOMPARE(replies.size(), statuses.size());
  for (qsizetype i = 0; i < replies.size(); ++i) {
    QCOMPARE(replies[i].status, statuses[i]);
    QCOMPARE(replies[i].body,
             bodies[i] == "<page>" ? AssetStore::readBytes("assets/index.html") : bodies[i]);
  }
  QVERIFY(result["eof"].toBool());
  if (!storedName.isEmpty()) {
    const QString stored = _host.libraryFolder() + '/' + storedName;
    // isNull() and not isEmpty(): null means that no file may exist, while an empty but non-null
    // value would mean an empty file.
    if (storedContent.isNull())
      QTRY_VERIFY(!QFile::exists(stored));
    else
      QCOMPARE(readFile(stored), storedContent);
  }
  // The server may still be tidying up when the client has seen the close, so the check is
  // repeated until the part files are gone.
  QTRY_COMPARE(QDir(_host.libraryFolder()).entryList({".upload-*"}, QDir::Files | QDir::Hidden),
               QStringList());
}

// A few hundred times over: a GET and an upload, each followed at once by a half-close, are
// answered every time, and every upload is stored whole.
void ServerSocketsTest::halfCloseIsAnsweredEveryTime() {
  constexpr int tries = 300;
  QVERIFY(QDir().mkpath(_host.libraryFolder()));
  // '@' stands for the file's content and must occur nowhere else in the part. The split gives the
  // text before the content and the text after it, between which the probe is to place its 256
  // KiB.
  const QList<QByteArray> around = (filePart("loop.bin", "@") + "--B--\r\n").split('@');
  const QJsonObject counts = runProbe({{"kind", "half_close_loop"},
                                       {"port", _host.port()},
                                       {"tries", tries},
                                       {"page", base64(AssetStore::readBytes("assets/index.html"))},
                                       {"upload", QJsonArray{base64(around[0]), base64(around[1])}},
                                       {"content_size", 256 * 1024},
                                       {"library", _host.libraryFolder()},
                                       {"stored_name", "loop.bin"}});
  // The number of rounds is compared as well as the successes, so a loop that ended early cannot
  // pass.
  QCOMPARE(counts["tries"].toInt(), tries);
  QCOMPARE(counts["gets"].toInt(), tries);
  QCOMPARE(counts["uploads"].toInt(), tries);
  QCOMPARE(counts["stored"].toInt(), tries);
}

// About 4,200 bytes in steps of 97 make 44 pieces, with 5 ms between them. The cuts fall at
// shifting places in the request line, headers and delimiters, so the server must put each of
// these together from several reads.
void ServerSocketsTest::slowClientIsServed() {
  const QByteArray content = randomBytes(4000);
  const QByteArray whole =
      postUpload("multipart/form-data; boundary=B", filePart("slow.bin", content) + "--B--\r\n");
  QList<QByteArray> pieces;
  for (qsizetype at = 0; at < whole.size(); at += 97)
    pieces.append(whole.mid(at, 97));
  const QList<ProbeReply> replies = repliesOf(exchange(_host.port(), pieces, {"POST"}, 5));
  QCOMPARE(replies.value(0).status, 200);
  QCOMPARE(readFile(_host.libraryFolder() + "/slow.bin"), content);
}

// A first upload stores "old" under the name that the broken one then uses. A server that wrote
// straight into the target, or removed it before the new content was complete, would lose the old
// file.
void ServerSocketsTest::clientVanishingMidUploadLeavesNothing() {
  const QByteArray form = "multipart/form-data; boundary=B";
  QCOMPARE(
      repliesOf(exchange(_host.port(),
                         {postUpload(form, filePart("kept.bin", "old") + "--B--\r\n")}, {"POST"}))
          .value(0)
          .status,
      200);
  // Other tests also make handlers fail, so only errors after this point count.
  const qsizetype errBefore = _host.errors().size();
  // Half of this request ends well inside the file's content, after the headers and the file name
  // have been read, so the upload is already under way when the client goes.
  const QByteArray cut =
      postUpload(form, filePart("kept.bin", randomBytes(2'000'000)) + "--B--\r\n");
  // The probe only sends and hangs up; what it leaves behind is read from the server's side.
  (void)runProbe(
      {{"kind", "vanish"},
       {"port", _host.port()},
       {"pieces", QJsonArray{QString::fromLatin1(cut.first(cut.size() / 2).toBase64())}}});
  QTRY_VERIFY(
      _host.errors().sliced(errBefore).contains("Error thrown by handler.\nthe client went away"));
  // This is checked once, without waiting: by the time the failure has been logged, the part file
  // is expected to be gone.
  QCOMPARE(QDir(_host.libraryFolder()).entryList({".upload-*"}, QDir::Files | QDir::Hidden),
           QStringList());
  QCOMPARE(readFile(_host.libraryFolder() + "/kept.bin"), QByteArray("old"));
  QCOMPARE(repliesOf(exchange(_host.port(), {request("GET", "/")}, {"GET"})).value(0).status, 200);
}

void ServerSocketsTest::concurrentUploadsNeverMix() {
  QTemporaryDir scratch;
  // contents[i] belongs to client i, which is how the stored files are compared below.
  QList<QByteArray> contents;
  QList<QProcess*> clients;
  for (int i = 0; i < 10; ++i) {
    // The last two share a stored name: one of them must win whole.
    const QString name = i < 8 ? QString("c%1.bin").arg(i) : QString("same.bin");
    // The sizes differ by client, from 1,500,000 to 1,509,000 bytes, so a file cut or extended to
    // another's length is noticed too.
    contents.append(randomBytes(1'500'000 + i * 1000));
    // The index in front keeps the two sources for same.bin apart on disk; ";filename=" then sends
    // both under the shared name.
    const QString source = scratch.path() + QString("/%1-%2").arg(i).arg(name);
    QVERIFY(writeFile(source, contents.last()));
    // The test object owns the process, so if a check below returns early, the clients not yet
    // deleted are still freed with it.
    auto* client = new QProcess(this);
    client->start(QStringLiteral(CURL),
                  {"-sS", "--max-time", "60", "-F", "file=@" + source + ";filename=" + name,
                   QString("http://127.0.0.1:%1/upload").arg(_host.port())});
    clients.append(client);
  }
  // All ten are running by now, so waiting for them one after the other does not make the uploads
  // sequential.
  for (int i = 0; i < clients.size(); ++i) {
    QVERIFY(clients[i]->waitForFinished(90'000));
    QCOMPARE(clients[i]->exitCode(), 0);
    QVERIFY(clients[i]->readAllStandardOutput().startsWith("File uploaded: "));
    delete clients[i];
  }
  for (int i = 0; i < 8; ++i)
    QCOMPARE(readFile(_host.libraryFolder() + QString("/c%1.bin").arg(i)), contents[i]);
  const QByteArray same = readFile(_host.libraryFolder() + "/same.bin");
  QVERIFY(same == contents[8] || same == contents[9]);
}

void ServerSocketsTest::timeouts_data() {
  QTest::addColumn<QByteArray>("sent");
  QTest::addColumn<QStringList>("methods");
  QTest::addColumn<int>("status");  // 0: closed without a reply
  QTest::newRow("an idle connection is closed without a reply")
      << QByteArray() << QStringList{} << 0;
  QTest::newRow("an idle persistent connection is closed after its reply")
      << request("GET", "/") << QStringList{"GET"} << 200;
  QTest::newRow("a request line that stalls gets 408")
      << QByteArray("GET / HT") << QStringList{"GET"} << 408;
  // The last 4 bytes of the promised body are held back, so the server has the headers and is left
  // waiting inside the body.
  QTest::newRow("an upload whose body stalls gets 408")
      << postUpload("multipart/form-data; boundary=B", filePart("stall.bin", "abc")).chopped(4)
      << QStringList{"POST"} << 408;
}

// Uses a host of its own with limits of 300 ms; the shared one allows 5 s for a stall, and limits
// this short would disturb the slower tests.
void ServerSocketsTest::timeouts() {
  QFETCH(QByteArray, sent);
  QFETCH(QStringList, methods);
  QFETCH(int, status);
  ServerHostProcess host({"--idle-ms", "300", "--stall-ms", "300", "--linger-ms", "300"});
  QVERIFY(host.start());
  // The idle row must send nothing, so it passes an empty list and not a list with one empty
  // piece.
  const QJsonObject result =
      exchange(host.port(), sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent}, methods,
               0, true);
  const QList<ProbeReply> replies = repliesOf(result);
  QCOMPARE(replies.size(), methods.size());
  // The silent row has no replies, and last() must not be called on an empty list.
  if (status != 0)
    QCOMPARE(replies.last().status, status);
  QVERIFY(result["eof"].toBool());
  // Hidden files are listed too, so the stalled upload may not leave a part file either.
  QVERIFY(filesIn(host.libraryFolder()).isEmpty());
}

// Two connections fill the limit and a further client asks for the page. It must get nothing
// during the 300 ms it is watched, and a 200 in the end: it is kept waiting, not refused.
void ServerSocketsTest::connectionLimitQueuesFurtherClients() {
  ServerHostProcess host({"--max-connections", "2"});
  QVERIFY(host.start());
  const QJsonObject result =
      runProbe({{"kind", "limit"}, {"port", host.port()}, {"held", 2}, {"watch_ms", 300}});
  // The default is true, so a result without this key fails the test instead of passing it.
  QCOMPARE(result["served_while_held"].toBool(true), false);
  QCOMPARE(result["status"].toInt(), 200);
}

// `limits` configures the host, `scenario` tells the probe how many connections to have served and
// held and what to try next, and `seen` lists the outcomes in the wording that
// busyAddressWaitsItsTurn() produces.
void ServerSocketsTest::busyAddressWaitsItsTurn_data() {
  QTest::addColumn<QStringList>("limits");
  QTest::addColumn<QJsonObject>("scenario");
  QTest::addColumn<QStringList>("seen");
  const QString comeBack = "503 Service Unavailable, retry after 5 s, closed";
  // Two connections are served and two held, which uses up both bounds, so a fifth is answered
  // with 503. When a served one is released, a waiting one takes its slot and gets 200.
  QTest::newRow(
      "beyond the share it waits, and takes the slot its address frees; "
      "beyond the held bound it is told to come back")
      << QStringList{"--max-connections-per-address", "2", "--max-held-per-address", "2"}
      << QJsonObject{{"served", 2},
                     {"held", 2},
                     {"watch_ms", 300},
                     {"beyond", true},
                     {"release", true}}
      << QStringList{"answered early: 0", "beyond: " + comeBack, "released: 200"};
  // One connection takes the whole share and never gives it up, so both waiting ones pass their
  // 300 ms and each gets the same answer.
  QTest::newRow("held past its deadline, it is told to come back")
      << QStringList{"--max-connections-per-address", "1", "--held-ms", "300"}
      << QJsonObject{{"served", 1}, {"held", 2}, {"watch_ms", 0}, {"rest", true}}
      << QStringList{"answered early: 0", "rest: " + comeBack, "rest: " + comeBack};
  // The bound on held connections is 1 over all addresses here, so the third connection is turned
  // away although no bound per address was set for waiting.
  QTest::newRow("the held connections of all addresses together are bounded")
      << QStringList{"--max-connections-per-address", "1", "--max-held-connections", "1"}
      << QJsonObject{{"served", 1}, {"held", 1}, {"watch_ms", 300}, {"beyond", true}}
      << QStringList{"answered early: 0", "beyond: " + comeBack};
  // Whether the client then reads an end of stream or a reset is the system's affair.
  QTest::newRow("past the bound of those drained, the answer still goes out")
      << QStringList{"--max-connections-per-address",
                     "1",
                     "--max-held-per-address",
                     "0",
                     "--max-turning-away",
                     "0"}
      << QJsonObject{{"served", 1},
                     {"held", 0},
                     {"watch_ms", 0},
                     {"beyond", true},
                     {"check_eof", false}}
      << QStringList{"answered early: 0", "beyond: 503 Service Unavailable, retry after 5 s"};
}

void ServerSocketsTest::busyAddressWaitsItsTurn() {
  QFETCH(QStringList, limits);
  QFETCH(QJsonObject, scenario);
  QFETCH(QStringList, seen);
  ServerHostProcess host(limits);
  QVERIFY(host.start());
  // The port is known only once the host has started, so it cannot be part of the row's data.
  scenario["kind"] = "share";
  scenario["port"] = host.port();
  const QJsonObject result = runProbe(scenario);
  // Puts a reply into one line of text to compare with `seen`. A 200 is reduced to its number,
  // since its body would be the whole page; another status keeps its body, then the retry time and
  // the close if there were any.
  const auto describe = [](const QJsonValue& json) {
    const ProbeReply reply = ProbeReply::from(json.toObject());
    QString text = QString::number(reply.status);
    if (reply.status != 200)
      text += ' ' + QString::fromUtf8(reply.body);
    if (!reply.header("retry-after").isNull())
      text += ", retry after " + QString::fromLatin1(reply.header("retry-after")) + " s";
    if (json["eof"].toBool())
      text += ", closed";
    return text;
  };
  // A missing count shows up as -1, which matches no row.
  QStringList found{QString("answered early: %1").arg(result["answered_early"].toInt(-1))};
  if (result.contains("beyond"))
    found << "beyond: " + describe(result["beyond"]);
  if (result.contains("released"))
    found << "released: " + describe(result["released"]);
  for (const QJsonValue& reply : result["rest"].toArray())
    found << "rest: " + describe(reply);
  QCOMPARE(found, seen);
  // The client was turned away before it sent a request the logger could see.
  QVERIFY(!host.output().contains("[503]"));
}

// A script that sends many files at once: four more than the address's share of 16, each upload
// slow enough that all twenty are open together.
void ServerSocketsTest::twentyUploadsAtOnceFromOneAddressAreAllStored() {
  QTemporaryDir scratch;
  QList<QByteArray> contents;
  QList<QProcess*> clients;
  for (int i = 0; i < 20; ++i) {
    // Between 200,000 and 219,000 bytes at curl's 200k, or 204,800 bytes a second, keep each
    // upload going for about a second.
    contents.append(randomBytes(200'000 + i * 1000));
    const QString source = scratch.path() + QString("/t%1.bin").arg(i);
    QVERIFY(writeFile(source, contents.last()));
    auto* client = new QProcess(this);
    client->start(QStringLiteral(CURL),
                  {"-sS", "--max-time", "60", "--limit-rate", "200k", "-F", "file=@" + source,
                   QString("http://127.0.0.1:%1/upload").arg(_host.port())});
    clients.append(client);
  }
  QStringList replies;
  for (QProcess* client : clients) {
    QVERIFY(client->waitForFinished(90'000));
    // Exit code, reply and error text go into one string, so a failed comparison shows what curl
    // had to say. The replies are compared after the loop, once all clients have finished.
    replies << QString::number(client->exitCode()) + ' ' +
                   QString::fromUtf8(client->readAllStandardOutput() +
                                     client->readAllStandardError());
    delete client;
  }
  QStringList expected;
  for (int i = 0; i < 20; ++i)
    expected << QString("0 File uploaded: t%1.bin").arg(i);
  QCOMPARE(replies, expected);
  for (int i = 0; i < 20; ++i)
    QCOMPARE(readFile(_host.libraryFolder() + QString("/t%1.bin").arg(i)), contents[i]);
}

void ServerSocketsTest::writesOnlyFromTheServersOwnPageAndNames_data() {
  QTest::addColumn<QStringList>("curlOptions");
  QTest::addColumn<QByteArray>("rule");  // empty: stored

  // Turns each header field into a -H option with its value. curl replaces a header of its own
  // with the one given, which is how the rows below change Host.
  const auto headers = [](const QStringList& fields) {
    QStringList options;
    for (const QString& field : fields)
      options << "-H" << field;
    return options;
  };
  // The server runs before data functions are called, so its port can be used in the rows.
  const QString own = QString("http://127.0.0.1:%1").arg(_host.port());
  const QString evil = "http://evil.example";
  const QString machine = QHostInfo::localHostName().toLower();
  // Only the first label of the host name is kept: "box.lan" gives "box.local".
  const QString local = machine.section('.', 0, 0) + ".local";
  const QString port = QString::number(_host.port());

  // What browsers send when another site's page posts here (Chromium and Firefox alike).
  QTest::newRow("fetch no-cors from another site's page")
      << headers({"Origin: " + evil, "Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: no-cors",
                  "Referer: " + evil + "/attack.html"})
      << QByteArray("cross-site origin");
  QTest::newRow("a form of another site's page, filled and sent by its script")
      << headers({"Origin: " + evil, "Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate",
                  "Sec-Fetch-Dest: document"})
      << QByteArray("cross-site origin");
  QTest::newRow("an Origin of another site alone")
      << headers({"Origin: " + evil}) << QByteArray("cross-site origin");
  // Browsers send the word null when a page has no origin they can name, for instance in a
  // sandboxed frame. It must count as another site, not as a missing header.
  QTest::newRow("Origin null") << headers({"Origin: null"}) << QByteArray("cross-site origin");
  QTest::newRow("Sec-Fetch-Site cross-site alone")
      << headers({"Sec-Fetch-Site: cross-site"}) << QByteArray("cross-site origin");
  QTest::newRow("a Referer of another site, no Origin")
      << headers({"Referer: " + evil + "/"}) << QByteArray("cross-site origin");
  // Origin and Host agree here, and the browser itself calls the request same-origin, so comparing
  // them finds nothing wrong. The refusal has to come from the host name, which is not one of the
  // server's own.
  QTest::newRow("DNS rebinding: another site's domain resolved to this server")
      << headers({"Host: evil.example:" + port, "Origin: http://evil.example:" + port,
                  "Sec-Fetch-Site: same-origin"})
      << QByteArray("unknown host name");

  QTest::newRow("the server's own page")
      << headers({"Origin: " + own, "Sec-Fetch-Site: same-origin", "Referer: " + own + "/"})
      << QByteArray();
  QTest::newRow("no Origin (curl)") << QStringList() << QByteArray();
  // On Linux the whole loopback range is local, so curl can send from a second address without any
  // setup.
  QTest::newRow("another client address")
      << QStringList{"--interface", "127.0.0.2", "-H", "Origin: " + own} << QByteArray();
  QTest::newRow("a LAN address") << headers(
                                        {"Host: 192.0.2.10:8080", "Origin: http://192.0.2.10:8080"})
                                 << QByteArray();
  QTest::newRow("the machine's host name")
      << headers({"Host: " + machine + ':' + port, "Origin: http://" + machine + ':' + port})
      << QByteArray();
  QTest::newRow("its .local name")
      << headers({"Host: " + local + ':' + port, "Origin: http://" + local + ':' + port})
      << QByteArray();
}

// Each row uploads over a file that already exists under the same name. A refused upload must
// leave it as it was; an accepted one must replace it, which shows that the rule blocks no more
// than it should.
void ServerSocketsTest::writesOnlyFromTheServersOwnPageAndNames() {
  QFETCH(QStringList, curlOptions);
  QFETCH(QByteArray, rule);
  QVERIFY(QDir().mkpath(_host.libraryFolder()));
  const QString stopFile = _host.libraryFolder() + "/zero.bin";
  QVERIFY(writeFile(stopFile, "the stop file"));
  QTemporaryDir scratch;
  const QByteArray content = randomBytes(100'000);
  QVERIFY(writeFile(scratch.path() + "/zero.bin", content));

  const QStringList filesBefore = filesIn(_host.libraryFolder());
  const qsizetype outputBefore = _host.output().size();
  const qsizetype errorsBefore = _host.errors().size();
  QByteArray out;
  // -w adds a line feed, the status and the type after the body. The reply body has no line feed
  // of its own, so the output splits into exactly two pieces: body, then status and type.
  QCOMPARE(curl(curlOptions + QStringList{"-w", "\n%{http_code} %{content_type}", "-F",
                                          "file=@" + scratch.path() + "/zero.bin",
                                          QString("http://127.0.0.1:%1/upload").arg(_host.port())},
                &out),
           0);
  const QList<QByteArray> answer = out.split('\n');
  QCOMPARE(answer.size(), 2);
  // A refusal writes several lines, and the last one ends in "at request logger". Waiting for that
  // one means that the whole record is in before the lines are counted.
  QTRY_VERIFY(_host.output().endsWith(rule.isEmpty() ? "[200] /upload\n" : "at request logger\n"));
  const QList<QByteArray> lines = newOutputLines(outputBefore);
  if (rule.isEmpty()) {
    QCOMPARE(answer[1], QByteArray("200 text/plain; charset=utf-8"));
    QCOMPARE(answer[0], QByteArray("File uploaded: zero.bin"));
    QCOMPARE(readFile(stopFile), content);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].endsWith("POST    [200] /upload"), lines[0].constData());
  } else {
    QCOMPARE(answer[1], QByteArray("403 text/plain; charset=utf-8"));
    QVERIFY2(answer[0].startsWith("Forbidden: "), answer[0].constData());
    QCOMPARE(readFile(stopFile), QByteArray("the stop file"));
    QCOMPARE(filesIn(_host.libraryFolder()), filesBefore);  // no part file either
    // The access line, then the error record that names the rule; nothing on standard error.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[0].endsWith("POST    [403] /upload"), lines[0].constData());
    QVERIFY2(lines[1].startsWith("[ERROR] ") && lines[1].endsWith("\tPOST\t/upload"),
             lines[1].constData());
    QVERIFY2(lines[2].startsWith("write refused, " + rule + ": "), lines[2].constData());
    QCOMPARE(_host.errors().size(), errorsBefore);
  }
}

void ServerSocketsTest::largeUploadFromAnotherSiteIsRefusedBeforeItsBody() {
  QVERIFY(QDir().mkpath(_host.libraryFolder()));
  const QString target = _host.libraryFolder() + "/large.bin";
  QVERIFY(writeFile(target, "before"));
  QTemporaryDir scratch;
  QVERIFY(writeFile(scratch.path() + "/large.bin", randomBytes(6 * 1024 * 1024)));
  QByteArray out, err;
  // curl asks for 100 Continue before a body this large: the refusal comes instead.
  QCOMPARE(curl({"-v", "-H", "Origin: http://evil.example", "-F",
                 "file=@" + scratch.path() + "/large.bin",
                 QString("http://127.0.0.1:%1/upload").arg(_host.port())},
                &out, &err),
           0);
  QVERIFY2(out.startsWith("Forbidden: a page of another site sent this upload"), out.constData());
  QVERIFY2(err.contains("< HTTP/1.1 403 Forbidden"), err.constData());
  // Without the interim answer curl was not told to go on, so the refusal was decided from the
  // headers alone.
  QVERIFY2(!err.contains("< HTTP/1.1 100 Continue"), err.constData());
  QCOMPARE(readFile(target), QByteArray("before"));
}

// Host and origin are of the kind that gets an upload refused in the tests above. The request is
// written out by hand because request() has a fixed Host line and takes no further headers.
void ServerSocketsTest::pageIsServedWhateverTheName() {
  // An operator who reaches the server by a name it does not take for uploads still reads the
  // page, and its answer to the upload says why.
  const QList<ProbeReply> replies = repliesOf(
      exchange(_host.port(),
               {"GET / HTTP/1.1\r\nHost: gen.lab.example:8080\r\nOrigin: http://evil.example\r\n"
                "Sec-Fetch-Site: cross-site\r\n\r\n"},
               {"GET"}));
  QCOMPARE(replies.value(0).status, 200);
  QCOMPARE(replies.value(0).body, AssetStore::readBytes("assets/index.html"));
}

void ServerSocketsTest::programBindsPort8080Exclusively() {
  // unshare -rn runs the probe in a new network namespace, as root within it. Port 8080 is
  // therefore free whatever the machine itself is running, and addresses can be set up there
  // without touching the real network.
  const QJsonObject result = runProbe({{"kind", "program"}}, {"unshare", "-rn"});
  // Every IPv4 address answers, the usual loopback address no more than the others; IPv6 does not.
  const QJsonObject answers = result["answers"].toObject();
  QStringList answered;
  // QJsonObject iterates in key order, so the expected list below is sorted too; "::1" comes last
  // because ':' sorts after the digits.
  for (auto answer = answers.begin(); answer != answers.end(); ++answer)
    answered << answer.key() + ' ' + answer.value().toString();
  QCOMPARE(answered, QStringList({"127.0.0.1 200", "127.0.0.2 200", "192.0.2.10 200",
                                  "::1 ConnectionRefusedError"}));
  // No other socket can bind the port beside it, even one that offers to share it.
  QCOMPARE(result["bound"].toVariant().toStringList().join(", "), QString());
  QCOMPARE(result["told"].toString(), QStringLiteral("told: listening"));
}

// A failed bind must be logged and reported, but it must not end the program. The separate
// namespace again keeps the machine's own use of the port out of the test.
void ServerSocketsTest::programRunsOnWhenPort8080IsTaken() {
  const QJsonObject result = runProbe({{"kind", "port_taken"}}, {"unshare", "-rn"});
  QVERIFY2(result["error_log"].toString().contains("cannot bind 0.0.0.0:8080"),
           qPrintable(result["error_log"].toString()));
  QCOMPARE(result["told"].toString(), QStringLiteral("told: not listening"));
  QVERIFY(result["still_running"].toBool());
}

// This main function creates a QCoreApplication, which QProcess and the timed waits can work with
// and which needs no display.
QTEST_GUILESS_MAIN(ServerSocketsTest)
#include "tst_server_sockets.moc"
