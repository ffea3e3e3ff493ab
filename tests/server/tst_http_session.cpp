// The HTTP session fed bytes directly: persistent and pipelined requests in any pieces, the
// interim 100, the listener's limits and refusals, early answers, vanished and stalled clients.
#include "asset_store.h"
#include "held_writer.h"
#include "http_server.h"
#include "http_session.h"
#include "path_rules.h"
#include "recording_transport.h"
#include "worker_pools.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

namespace {
// Flushes first so that lines still in the stdio buffer are read too, then reads from the start to
// the end of the file. The position is left at the end, so the log goes on behind what was read
// and a test may call this several times.
QByteArray contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  QByteArray text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, qsizetype(n));
  return text;
}

// The upload writer, made once and never deleted, as the program's start makes it: sessions come
// and go, the writer thread stays.
QThreadPool& uploadWriter() {
  static auto* pools = new WorkerPools;
  return pools->uploadWriting;
}

// One session over the program's routes, with its log in temporary files and its documents
// folder in a temporary directory (or wherever the test moves it).
struct SessionProbe {
  // The transport needs a pointer to the session and the session needs the transport, so the link
  // is closed here, once both members exist. That pointer aims into this object, so a probe has to
  // stay where it was made.
  explicit SessionProbe(ServerLimits limits = {}) : limits(limits) { transport.session = &session; }
  ~SessionProbe() {
    std::fclose(out);
    std::fclose(err);
  }
  // Searches the raw bytes sent for status lines, in order. An interim 100 counts as a reply of
  // its own, and the pattern is not tied to a line start, so the same text inside a body would
  // count as well.
  [[nodiscard]] QList<int> statuses() const {
    QList<int> found;
    static const QRegularExpression statusLine("HTTP/1\\.1 (\\d{3}) ");
    for (const auto& match : statusLine.globalMatch(QString::fromLatin1(transport.sent)))
      found.append(match.captured(1).toInt());
    return found;
  }
  // Waits until no upload's commit keeps the session waiting: it syncs on the writer thread.
  [[nodiscard]] bool settle() {
    // qWaitFor processes events while it polls, for at most 10 seconds, and returns false on a
    // timeout; callers therefore wrap it in QVERIFY. Replies behind an upload are complete only
    // after this.
    return QTest::qWaitFor([this] { return !session.waitingForHandler(); }, 10'000);
  }
  [[nodiscard]] QByteArray accessLog() const { return contentsOf(out); }
  [[nodiscard]] QByteArray errorLog() const { return contentsOf(err); }
  // Built from the temporary directory, not from documentsFolder: a test that moves
  // documentsFolder has to build its own paths.
  [[nodiscard]] QString libraryFile(const QString& name) const {
    return documents.path() + "/.vemra.data/" + name;
  }
  // Hidden files are listed too, so a staged file shows whatever its name is; subfolders are not.
  // A folder that does not exist gives an empty list, just as an empty one does.
  [[nodiscard]] QStringList libraryFolder() const {
    return QDir(documents.path() + "/.vemra.data").entryList(QDir::Files | QDir::Hidden);
  }

  // Members are initialised in the order they are declared, and the later ones use the earlier:
  // documentsFolder needs documents, log needs out and err, and session needs routes, limits, log
  // and transport. Keep that order when adding a member.
  QTemporaryDir documents;
  // The routes' lambda reads this member through `this` when it is called, so a test can point the
  // server at another folder after the probe is built.
  QString documentsFolder = documents.path();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ServerLimits limits;
  // The requests below reach the server by the name "h".
  RouteTable routes = programRoutes(
      [this] { return libraryFolderPath(documentsFolder, FolderSeparators::AsGiven); },
      uploadWriter(), ServerNames("h", {}));
  ServerLog log{out, err};
  RecordingTransport transport;
  HttpSession session{routes, limits, log, transport};
};

// Builds a complete upload request with one file part and the boundary "b". The name goes in as it
// is, without quoting, and extraHeaders has to bring the CRLF that ends each of its fields.
QByteArray upload(const QByteArray& name, const QByteArray& content,
                  const QByteArray& extraHeaders = {}) {
  // The body is built first because Content-Length is its size: for the name "a.bin" and the
  // content "x" that is 5 + 52 + 5 + 5 + 1 + 9 = 77 bytes, from the opening boundary line to the
  // closing one.
  const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"" + name +
                          "\"\r\n\r\n" + content + "\r\n--b--\r\n";
  return "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=b\r\n" +
         extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Replaces the value of each date field up to its CR, so that replies made in different seconds
// can be compared byte for byte.
QByteArray withoutDates(QByteArray bytes) {
  static const QRegularExpression date("date: [^\r]*");
  return QString::fromLatin1(bytes).replace(date, "date: D").toLatin1();
}
}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data twin once
// for each row of it. Every test builds its own SessionProbe, hence its own folder, logs and
// connection; what they share is the writer pool from uploadWriter().
class HttpSessionTest : public QObject {
  Q_OBJECT
 private slots:
  void everySplitAnswersAlike();
  void exchanges_data();
  void exchanges();
  void requestsBreakingTheirVersionsRules_data();
  void requestsBreakingTheirVersionsRules();
  void unusableUriIsRefusedWithoutAccessLine();
  void clientVanishingMidUploadKeepsTheOldFile();
  void failedUploadRemovesTheFoldersItCreated();
  void uploadIsAnsweredOnceItsFileIsInPlace_data();
  void uploadIsAnsweredOnceItsFileIsInPlace();
  void storedNameReachesTheLogsEscaped();
  void stalledRequestGets408();
  void headerPastItsDeadlineGets408_data();
  void headerPastItsDeadlineGets408();
  void idleConnectionClosesSilently();
  void pipeliningRunsOneRequestAheadOfTheReader();
};

// Takes the replies to four pipelined requests sent in one piece as the reference, then cuts the
// same bytes in two at every position and expects the same replies, dates aside.
void HttpSessionTest::everySplitAnswersAlike() {
  const QByteArray pipelined =
      "GET / HTTP/1.1\r\nHost: h\r\n\r\n"
      "HEAD / HTTP/1.1\r\nHost: h\r\n\r\n" +
      upload("wave.bin", "\x00\x01\r\n--not\r\n", "") + "GET /nope?q=1 HTTP/1.1\r\nHost: h\r\n\r\n";
  QByteArray whole;
  {
    SessionProbe probe;
    probe.session.receive(pipelined);
    QVERIFY(probe.settle());
    QCOMPARE(probe.statuses(), QList<int>({200, 200, 200, 404}));
    QCOMPARE(probe.accessLog().count('\n'), 4);
    // The access line keeps the query string, and the 404 is the last line although the upload
    // ahead of it finishes on another thread: the log follows the order of the requests.
    QVERIFY(probe.accessLog().endsWith("[404] /nope?q=1\n"));
    whole = withoutDates(probe.transport.sent);
  }
  // Runs from 1 to size - 1, so neither piece is empty. A fresh probe for each cut keeps the
  // library empty at the start, as it was for the reference.
  for (qsizetype at = 1; at < pipelined.size(); ++at) {
    SessionProbe probe;
    probe.session.receive(QByteArrayView(pipelined).first(at));
    probe.session.receive(QByteArrayView(pipelined).sliced(at));
    // The upload's answer waits for the writer thread and the 404 waits behind it, so comparing
    // earlier would see only part of the replies.
    QVERIFY(probe.settle());
    QCOMPARE(withoutDates(probe.transport.sent), whole);
    QVERIFY(!probe.transport.closed);
  }
}

// The sizes in these rows are chosen against the limits set in exchanges(): 1500 bytes of body and
// 1024 of header. Where a row closes, a request appended at its end must stay unanswered, so it is
// missing from the expected statuses.
void HttpSessionTest::exchanges_data() {
  QTest::addColumn<QByteArray>("received");
  QTest::addColumn<QList<int>>("statuses");
  QTest::addColumn<bool>("closes");
  QTest::addColumn<QByteArray>("sentPart");  // a piece of the replies that must be there

  const QByteArray get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  // The page as the asset store holds it, to check that a reply's body is exactly these bytes,
  // right behind the header.
  const QByteArray page = AssetStore::readBytes(QStringLiteral("assets/index.html"));
  // The expected piece also shows that the 100 has no fields of its own and that the final reply
  // follows it directly. The 100 is sent even when the body arrived together with the header.
  QTest::newRow("Expect: 100-continue gets the interim reply before the answer")
      << upload("a.bin", "x", "Expect: 100-continue\r\n") << QList<int>{100, 200} << false
      << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK");
  // The client may send the announced 5 bytes or, having its answer, leave them out. The server
  // cannot tell where a next request would start, so it closes; without Expect the same request is
  // drained and the connection stays open.
  QTest::newRow("Expect: 100-continue for a missing route gets 404 at once, no 100, a close")
      << QByteArray(
             "PUT /upload HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n")
      << QList<int>{404} << true << QByteArray("Route not found");
  QTest::newRow("Expect: 100-continue with another content type gets 400 at once and a close")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Type: "
             "text/plain\r\n"
             "Content-Length: 5\r\n\r\n")
      << QList<int>{400} << true << QByteArray("Invalid content-type");
  QTest::newRow("Expect: 100-continue without a boundary gets 500 at once and a close")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n"
             "Content-Type: multipart/form-data\r\nContent-Length: 5\r\n\r\n")
      << QList<int>{500} << true << QByteArray("Internal Server Error");
  // The body "0\r\n\r\n" is 5 bytes long, so where a row has both fields, reading it by length or
  // by chunks would end at the same byte. It is refused all the same, and the GET behind it is not
  // served.
  for (const auto& [framing, tag] : QList<std::pair<QByteArray, const char*>>{
           {"Transfer-Encoding: gzip\r\nContent-Length: 5\r\n", "a coding other than chunked"},
           {"Content-Length: 5\r\nTransfer-Encoding: gzip\r\n", "the same, after Content-Length"},
           {"Transfer-Encoding: chunked, gzip\r\n", "chunked not last"},
           {"Transfer-Encoding: gzip, chunked\r\n", "a coding ahead of chunked"},
           {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
            "two fields, chunked last"},
           {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "chunked twice"},
           {"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "Content-Length, then chunked"},
           {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "chunked, then Content-Length"},
       })
    QTest::addRow("framing in doubt (%s) gets 400 and a close", tag)
        << "POST /upload HTTP/1.1\r\nHost: h\r\n" + framing + "\r\n0\r\n\r\n" + get
        << QList<int>{400} << true << QByteArray("Bad Request");
  // A bare LF counts as an empty line too, and empty lines are skipped between two requests as
  // well as ahead of the first.
  QTest::newRow("empty lines ahead of a request line are ignored")
      << "\r\n\n\r\n" + get + "\r\n\r\n" + get << QList<int>{200, 200} << false
      << QByteArray("HTTP/1.1 200 OK");
  // 2000 is above the limit of 1500, and no body byte follows in this row: the refusal has to come
  // from the header alone.
  QTest::newRow("a Content-Length above the limit gets 413 and no 100")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: "
             "2000\r\n\r\n")
      << QList<int>{413} << true << QByteArray("Payload Too Large");
  // Chunk sizes are hexadecimal: 0x400 is 1024 bytes, which fits within 1500, while the second
  // chunk makes it 2048. No last chunk is sent, so the 413 has to come while the body is still
  // growing.
  QTest::newRow("a chunked body growing past the limit gets 413")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
             "Content-Type: multipart/form-data; boundary=b\r\n\r\n400\r\n") +
             QByteArray(0x400, 'x') + "\r\n400\r\n" + QByteArray(0x400, 'x') + "\r\n"
      << QList<int>{413} << true << QByteArray("connection: close");
  // The first chunk is the 5 bytes of "--b\r\n"; the second is 0x40 = 64 bytes, from
  // Content-Disposition through the closing boundary and its CRLF. Change the file name or the
  // content and this size has to change too.
  QTest::newRow("a chunked upload is stored")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
             "Content-Type: multipart/form-data; boundary=b\r\n\r\n"
             "5\r\n--b\r\n\r\n40\r\nContent-Disposition: form-data; filename=\"c.bin\"\r\n\r\n"
             "abc\r\n--b--\r\n\r\n0\r\n\r\n") +
             get
      << QList<int>{200, 200} << false << QByteArray("File uploaded: c.bin");
  // Ends with the empty line of the header, so the rows below append chunks directly.
  const QByteArray chunkedUpload =
      "POST /upload HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n"
      "Content-Type: multipart/form-data; boundary=b\r\n\r\n";
  // The trailer line is 11 + 900 = 911 bytes, below the limit of 1024. The GET behind it shows
  // that the trailer was consumed to its end.
  QTest::newRow("chunk extensions and trailers within the header limit are served")
      << chunkedUpload +
             "5;name=value\r\n--b\r\n\r\n40\r\nContent-Disposition: form-data; "
             "filename=\"t.bin\"\r\n\r\nabc\r\n--b--\r\n\r\n0\r\nX-Trailer: " +
             QByteArray(900, 't') + "\r\n\r\n" + get
      << QList<int>{200, 200} << false << QByteArray("File uploaded: t.bin");
  // Zeros keep the value of the chunk size at 0, so it is the length of the line, 1100 against
  // 1024, that is refused, without waiting for a line end.
  QTest::newRow("a chunk-size line past the header limit gets 400")
      << chunkedUpload + QByteArray(1100, '0') << QList<int>{400} << true
      << QByteArray("connection: close");
  QTest::newRow("a chunk extension past the header limit gets 400")
      << chunkedUpload + "1;" + QByteArray(1100, 'x') << QList<int>{400} << true
      << QByteArray("Bad Request");
  // Here the long line is finished and a well-formed rest follows, so a check made only on
  // unfinished lines would let it through when everything arrives in one piece.
  QTest::newRow("a chunk extension past the header limit gets 400 even when it ends")
      << chunkedUpload + "1;" + QByteArray(1100, 'x') + "\r\nz\r\n0\r\n\r\n" + get
      << QList<int>{400} << true << QByteArray("Bad Request");
  QTest::newRow("a trailer past the header limit gets 400")
      << chunkedUpload + "0\r\n" + QByteArray(50, 'T') + ": " + QByteArray(1100, 'v')
      << QList<int>{400} << true << QByteArray("Bad Request");
  // Each line is 6 bytes, 300 of them 1800: the limit holds for the trailers together, not for
  // each line.
  QTest::newRow("many short trailer lines past the header limit get 400")
      << chunkedUpload + "0\r\n" + QByteArray("T: v\r\n").repeated(300) << QList<int>{400} << true
      << QByteArray("Bad Request");
  // No line end has arrived, so the overrun belongs to the request line and gets 414. In the next
  // row the request line is complete and the fields overrun, which gets 431.
  QTest::newRow("a request line past the header limit gets 414")
      << "GET /" + QByteArray(1500, 'a') << QList<int>{414} << true << QByteArray("URI Too Long");
  QTest::newRow("header fields past the limit get 431")
      << "GET / HTTP/1.1\r\nX: " + QByteArray(1500, 'a') << QList<int>{431} << true
      << QByteArray("Request Header Fields Too Large");
  QTest::newRow("bytes that are not HTTP get 400 and the connection ends")
      << QByteArray("NOT HTTP AT ALL\r\n\r\n") + get << QList<int>{400} << true
      << QByteArray("Bad Request");
  QTest::newRow("another HTTP version gets 400")
      << QByteArray("GET / HTTP/2.0\r\n\r\n") << QList<int>{400} << true
      << QByteArray("connection: close\r\n\r\nBad Request");
  QTest::newRow("Connection: close is honoured")
      << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n") + get
      << QList<int>{200} << true << QByteArray("connection: close\r\n");
  // The page directly behind "connection: close" shows that this is the last field and that the
  // body is sent whole before the close.
  QTest::newRow("HTTP/1.0 closes unless asked to keep the connection")
      << QByteArray("GET / HTTP/1.0\r\n\r\n") << QList<int>{200} << true
      << "connection: close\r\n\r\n" + page;
  // HTTP/1.0 closes by default, so the reply has to say keep-alive for the client to know that the
  // connection stays.
  QTest::newRow("HTTP/1.0 with keep-alive persists")
      << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") + get
      << QList<int>{200, 200} << false << QByteArray("connection: keep-alive\r\n");
  // The body "HTTP/1.1 X" is exactly 10 bytes and looks like protocol text; unless all of it is
  // skipped, the rest would be parsed as the start of the next request.
  QTest::newRow("an early 400 drains the body, then the next request is served")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: text/plain\r\nContent-Length: "
             "10\r\n\r\n"
             "HTTP/1.1 X") +
             get
      << QList<int>{400, 200} << false << QByteArray("Invalid content-type");
  // The 5 body bytes are "GET /". Left undrained they would run into the next request as "GET /GET
  // / HTTP/1.1".
  QTest::newRow("a 404 for a body drains it, then the next request is served")
      << QByteArray("PUT /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nGET /") + get
      << QList<int>{404, 200} << false << QByteArray("Route not found");
  // 15 is the length of "Route not found", the body a GET would receive. HEAD announces it without
  // sending it; a client would take those bytes for the start of the next reply.
  QTest::newRow("HEAD of a missing path gets no body, so the next reply stays in step")
      << QByteArray("HEAD /nope HTTP/1.1\r\nHost: h\r\n\r\n") + get << QList<int>{404, 200} << false
      << QByteArray("content-length: 15\r\nx-powered-by: vemradyne\r\n");
  // The missing boundary makes the handler fail, as in the row with Expect above, but here the
  // body is sent, so its 3 bytes can be drained and the connection kept.
  QTest::newRow("a handler failure answers 500 and the next request is served")
      << QByteArray(
             "POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: "
             "multipart/form-data\r\nContent-Length: "
             "3\r\n\r\n"
             "abc") +
             get
      << QList<int>{500, 200} << false << QByteArray("Internal Server Error");
}

void HttpSessionTest::exchanges() {
  QFETCH(QByteArray, received);
  QFETCH(QList<int>, statuses);
  QFETCH(bool, closes);
  QFETCH(QByteArray, sentPart);
  // contains() is true for an empty piece, so a row without one would pass unchecked.
  QVERIFY2(!sentPart.isEmpty(), "every row names a piece of its replies");
  ServerLimits limits;
  // Low limits keep the rows short: 2000 announced or 2048 chunked bytes exceed this one, and runs
  // of 1100 or 1500 bytes exceed the header's.
  limits.maxBodyBytes = 1500;
  limits.maxHeaderBytes = 1024;
  // All at once, and in small pieces as a slow client sends them.
  for (const qsizetype pieceSize : {received.size(), qsizetype(7)}) {
    SessionProbe probe(limits);
    // The loop does not stop when the session closes: bytes that arrive after a refusal must bring
    // no further reply.
    for (qsizetype at = 0; at < received.size(); at += pieceSize)
      probe.session.receive(
          QByteArrayView(received).sliced(at).first(std::min(pieceSize, received.size() - at)));
    QVERIFY(probe.settle());
    QCOMPARE(probe.statuses(), statuses);
    QCOMPARE(probe.transport.closed, closes);
    QCOMPARE(probe.session.closing(), closes);
    QVERIFY2(probe.transport.sent.contains(sentPart), probe.transport.sent.constData());
  }
}

// The runner adds "Connection: keep-alive" and the empty line to each head, so a head must stop
// without its last CRLF.
void HttpSessionTest::requestsBreakingTheirVersionsRules_data() {
  QTest::addColumn<QByteArray>("head");  // the request line and fields, without the empty line
  QTest::addColumn<int>("status");
  const QByteArray http10Upload =
      "POST /upload HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=b\r\n";
  QTest::newRow("HTTP/1.1 without Host gets 400") << QByteArray("GET / HTTP/1.1") << 400;
  QTest::newRow("HTTP/1.1 with two Host fields gets 400")
      << QByteArray("GET / HTTP/1.1\r\nHost: h\r\nHost: h") << 400;
  // Field names are compared without regard to case, and the two need not be adjacent or hold the
  // same value.
  QTest::newRow("HTTP/1.1 with two Host fields, written unlike, gets 400")
      << QByteArray("GET / HTTP/1.1\r\nhost: h\r\nX: 1\r\nHOST: other") << 400;
  // The URI already names the host, but that does not replace the field.
  QTest::newRow("HTTP/1.1 with an absolute URI still needs Host")
      << QByteArray("GET http://h/ HTTP/1.1") << 400;
  // HTTP/1.0 may leave Host out, as a row below shows, yet two of them are still refused.
  QTest::newRow("HTTP/1.0 with two Host fields gets 400")
      << QByteArray("GET / HTTP/1.0\r\nHost: h\r\nHost: h") << 400;
  QTest::newRow("HTTP/1.0 with Transfer-Encoding gets 400")
      << http10Upload + "Transfer-Encoding: chunked" << 400;
  QTest::newRow("HTTP/1.0 with Transfer-Encoding and Content-Length gets 400")
      << http10Upload + "Transfer-Encoding: chunked\r\nContent-Length: 5" << 400;
  QTest::newRow("HTTP/1.1 with one Host is served")
      << QByteArray("GET / HTTP/1.1\r\nHost: h") << 200;
  // The field has to be there; its value may be empty.
  QTest::newRow("HTTP/1.1 with one empty Host is served")
      << QByteArray("GET / HTTP/1.1\r\nHost:") << 200;
  QTest::newRow("HTTP/1.0 without Host is served") << QByteArray("GET / HTTP/1.0") << 200;
  QTest::newRow("HTTP/1.0 with one Host is served")
      << QByteArray("GET / HTTP/1.0\r\nHost: h") << 200;
}

void HttpSessionTest::requestsBreakingTheirVersionsRules() {
  QFETCH(QByteArray, head);
  QFETCH(int, status);
  // The request asks to keep the connection, and another follows it.
  const QByteArray received =
      head + "\r\nConnection: keep-alive\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n";
  for (const qsizetype pieceSize : {received.size(), qsizetype(3)}) {
    SessionProbe probe;
    for (qsizetype at = 0; at < received.size(); at += pieceSize)
      probe.session.receive(
          QByteArrayView(received).sliced(at).first(std::min(pieceSize, received.size() - at)));
    if (status == 400) {
      // Refused before the request logger sees it, as a request whose framing is in doubt.
      QCOMPARE(probe.statuses(), QList<int>{400});
      // endsWith shows that nothing was sent after the refusal: the connection closes although the
      // request asked to keep it, and the GET behind it is dropped.
      QVERIFY(probe.transport.sent.endsWith("connection: close\r\n\r\nBad Request"));
      QVERIFY(probe.transport.closed);
      QCOMPARE(probe.accessLog(), QByteArray());
      QCOMPARE(probe.errorLog(), QByteArray());
    } else {
      QCOMPARE(probe.statuses(), QList<int>({status, 200}));
      QVERIFY(!probe.transport.closed);
      QCOMPARE(probe.accessLog().count('\n'), 2);
    }
  }
}

// A fragment makes the URI unusable but leaves the framing clear, so the request gets its 400 and
// the connection goes on to serve the next one.
void HttpSessionTest::unusableUriIsRefusedWithoutAccessLine() {
  SessionProbe probe;
  probe.session.receive("GET /#top HTTP/1.1\r\nHost: h\r\n\r\nGET / HTTP/1.1\r\nHost: h\r\n\r\n");
  QCOMPARE(probe.statuses(), QList<int>({400, 200}));
  QVERIFY(probe.transport.sent.contains("content-type: text/plain\r\n"));
  QVERIFY(probe.transport.sent.contains("content-length: 11\r\n"));
  QCOMPARE(probe.accessLog().count('\n'), 1);  // the second request only
  // value() returns an empty array past the end, so a log that is too short fails the comparison
  // instead of reading out of range.
  const QList<QByteArray> block = probe.errorLog().split('\n');
  QVERIFY(block.value(0).startsWith("ERROR - "));
  QCOMPARE(block.value(1), QByteArray("Error parsing request."));
  QCOMPARE(block.value(2), QByteArray("the request URI carries a fragment"));
}

void HttpSessionTest::clientVanishingMidUploadKeepsTheOldFile() {
  SessionProbe probe;
  probe.session.receive(upload("wave.bin", "old"));
  QVERIFY(probe.settle());
  QCOMPARE(probe.statuses(), QList<int>({200}));
  // Half of this request is roughly 50,000 bytes: the header and part of the file, so the upload
  // is left open in the middle of its content.
  const QByteArray cut = upload("wave.bin", QByteArray(100'000, 'n'));
  probe.session.receive(QByteArrayView(cut).first(cut.size() / 2));
  QCOMPARE(probe.libraryFolder().size(), 2);  // the old file and the staged one
  // No settle() follows: the staged file must be gone and both logs written by the time
  // peerClosed() returns.
  probe.session.peerClosed();

  QCOMPARE(probe.libraryFolder(), QStringList({"wave.bin"}));
  QFile stored(probe.libraryFile("wave.bin"));
  QVERIFY(stored.open(QIODevice::ReadOnly));
  QCOMPARE(stored.readAll(), QByteArray("old"));
  // The leading line feed requires the entry to start a line of its own, behind that of the first
  // upload.
  QVERIFY(probe.accessLog().contains("\n[ERROR] "));
  QVERIFY(probe.errorLog().contains("\nPOST /upload\nError thrown by handler.\n"));
}

void HttpSessionTest::failedUploadRemovesTheFoldersItCreated() {
  SessionProbe probe;
  // A documents folder that does not exist yet either: both are created for the file.
  const QString documents = probe.documents.path() + "/Documents";
  probe.documentsFolder = documents;
  // The replacement is as long as what it replaces, so Content-Length still fits. The body arrives
  // complete and the failure comes from the malformed closing boundary.
  const QByteArray broken = upload("wave.bin", "content").replace("--b--", "--b?x");
  probe.session.receive(broken);
  QCOMPARE(probe.statuses(), QList<int>({500}));
  QVERIFY(!QFileInfo::exists(documents));
  // Hidden entries are included because the library folder's name starts with a dot; without them
  // one left behind would go unnoticed.
  QCOMPARE(QDir(probe.documents.path())
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList());

  // A folder that was there before stays, with what it held.
  QVERIFY(QDir().mkpath(documents + "/.vemra.data"));
  // The same connection is used again, which also shows that a failed upload did not end it.
  probe.session.receive(broken);
  QCOMPARE(probe.statuses(), QList<int>({500, 500}));
  QVERIFY(QFileInfo(documents + "/.vemra.data").isDir());
  QVERIFY(QDir(documents + "/.vemra.data")
              .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

void HttpSessionTest::uploadIsAnsweredOnceItsFileIsInPlace_data() {
  QTest::addColumn<bool>("clientEndsStream");
  QTest::newRow("the next request waits for the answer") << false;
  QTest::newRow("a client that ends its stream still gets the answer") << true;
}

// Keeps the writer thread from committing while the upload is complete, looks at the session in
// that state, then lets the writer go on and checks the answer and the file.
void HttpSessionTest::uploadIsAnsweredOnceItsFileIsInPlace() {
  QFETCH(bool, clientEndsStream);
  SessionProbe probe;
  probe.session.receive(upload("wave.bin", "old"));
  QVERIFY(probe.settle());
  // 3 << 20 is 3,145,728 bytes, or 3 MiB. The pattern repeats every 251 bytes, which is out of
  // step with power-of-two block sizes: byte 65,536 holds 25 where byte 0 holds 0, so swapped
  // blocks would show in the comparison.
  QByteArray content(3 << 20, Qt::Uninitialized);  // blocks for the writer thread
  for (qsizetype i = 0; i < content.size(); ++i)
    content[i] = char(i % 251);
  {
    // Lives until the end of this block; the new file can take its place only after that.
    HeldWriter held(uploadWriter());
    // receive() has to return with the commit still outstanding. If it waited for the writer it
    // would never get to the checks below, since the writer is held by this same thread.
    probe.session.receive(upload("wave.bin", content) + "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
    QCOMPARE(probe.statuses(), QList<int>({200}));  // the earlier upload's only
    QVERIFY(probe.session.waitingForHandler());
    if (clientEndsStream)
      probe.session.peerClosed();
    // The end of the client's stream must not close the connection yet, because an answer is still
    // owed.
    QVERIFY(!probe.transport.closed);
    QFile stored(probe.libraryFile("wave.bin"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("old"));
  }
  // A request held back behind it is dropped when the client ends its stream, as behind any
  // reply still pending.
  QTRY_COMPARE(probe.statuses(),
               clientEndsStream ? QList<int>({200, 200}) : QList<int>({200, 200, 200}));
  QVERIFY(probe.transport.sent.contains("File uploaded: wave.bin"));
  // With its stream ended the client can send no more, so the connection closes once the answer is
  // out; otherwise it stays open for further requests.
  QCOMPARE(probe.transport.closed, clientEndsStream);
  QVERIFY(!probe.session.waitingForHandler());
  QFile stored(probe.libraryFile("wave.bin"));
  QVERIFY(stored.open(QIODevice::ReadOnly));
  QCOMPARE(stored.readAll(), content);
  QCOMPARE(probe.libraryFolder(), QStringList({"wave.bin"}));
}

void HttpSessionTest::storedNameReachesTheLogsEscaped() {
  if (hostPathStyle() == PathStyle::Windows)
    QSKIP("Windows refuses a name with control characters before it is stored");
  SessionProbe probe;
  // A folder of that name stands where the file would go, so storing it fails and the log
  // names the target.
  // (A line feed cannot stand in a part's header; a carriage return alone can.)
  const QByteArray name = "a\x1b[31m\rb\x07";
  // mkpath also creates the library folder above it.
  QVERIFY(QDir().mkpath(probe.libraryFile(QString::fromUtf8(name))));
  probe.session.receive(upload(name, "x"));
  // The target's name gets in the way only when the upload is committed, so the 500 may come from
  // the writer thread's result.
  QVERIFY(probe.settle());
  QCOMPARE(probe.statuses(), QList<int>({500}));
  // Each control byte becomes four visible characters: the carriage return, 0x0d, turns into a
  // backslash, x, 0 and d, and the plain b after it stays.
  const QByteArray escaped = "a\\x1b[31m\\x0db\\x07";
  for (const QByteArray& log : {probe.accessLog(), probe.errorLog()}) {
    QVERIFY2(log.contains(escaped + ": "), log.constData());
    QVERIFY(!log.contains('\x1b'));
    QVERIFY(!log.contains('\r'));
  }
}

void HttpSessionTest::stalledRequestGets408() {
  SessionProbe probe;
  // The 5 bytes held back are "b--\r\n", the end of the closing boundary, so the request is still
  // short of its Content-Length. The view refers to a temporary that lives only until this
  // statement ends.
  probe.session.receive(QByteArrayView(upload("wave.bin", "abc")).chopped(5));
  QVERIFY(probe.session.requestUnderWay());
  // Called directly in place of a timeout, so the test does not have to wait for one.
  probe.session.stalled();
  QCOMPARE(probe.statuses(), QList<int>({408}));
  QVERIFY(probe.transport.closed);
  // Unlike a request refused for its framing, this one had already reached its route, so its 408
  // gets an access line.
  QVERIFY(probe.accessLog().contains("[408] /upload"));
  QVERIFY(probe.libraryFolder().isEmpty());
}

void HttpSessionTest::headerPastItsDeadlineGets408_data() {
  QTest::addColumn<QByteArray>("before");  // sent, then the deadline passes
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QList<int>>("statuses");
  const QByteArray get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  // 16 bytes are exactly the request line with its CRLF; the fields are what comes too late.
  QTest::newRow("a header trickling past its deadline")
      << get.first(16) << get.sliced(16) << QList<int>{408};
  // Empty lines are ignored as content but start the deadline all the same; otherwise a client
  // could hold a connection with them alone.
  QTest::newRow("empty lines trickling ahead of a request line")
      << QByteArray("\r\n") << QByteArray("\r\n") << QList<int>{408};
  // The first request is complete before the pause, and the deadline of the second starts only
  // with its own first bytes.
  QTest::newRow("the wait between two requests does not count")
      << get << get << QList<int>{200, 200};
  QTest::newRow("nor the time a body takes")
      << upload("a.bin", "abc").chopped(3) << upload("a.bin", "abc").last(3) + get
      << QList<int>{200, 200};
}

void HttpSessionTest::headerPastItsDeadlineGets408() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, after);
  QFETCH(QList<int>, statuses);
  ServerLimits limits;
  limits.headerTimeout = std::chrono::milliseconds(20);
  SessionProbe probe(limits);
  probe.session.receive(before);
  // Sleeps three times the deadline with no events processed, so it is the next receive() that has
  // to notice the time is up.
  QThread::msleep(60);
  probe.session.receive(after);
  QVERIFY(probe.settle());
  QCOMPARE(probe.statuses(), statuses);
  QCOMPARE(probe.transport.closed, statuses.contains(408));
}

void HttpSessionTest::idleConnectionClosesSilently() {
  SessionProbe probe;
  probe.session.receive("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  // With no request under way there is nothing to answer, so stalled() closes without a 408. In
  // stalledRequestGets408 the same call finds one and answers it.
  QVERIFY(!probe.session.requestUnderWay());
  probe.session.stalled();
  QCOMPARE(probe.statuses(), QList<int>({200}));
  QVERIFY(probe.transport.closed);
}

// Pipelined requests are answered only as fast as the client reads: while a reply is unread the
// next request waits, which bounds the replies piling up for a client that does not read.
void HttpSessionTest::pipeliningRunsOneRequestAheadOfTheReader() {
  SessionProbe probe;
  const QByteArray get = "GET /?n HTTP/1.1\r\nHost: h\r\n\r\n";
  probe.transport.clientReads = false;
  probe.session.receive(get.repeated(5));
  // One of the five is answered; the other four wait as received bytes.
  QCOMPARE(probe.statuses().size(), 1);
  QVERIFY(probe.session.waitingForReader());
  probe.session.receive(get.repeated(1000));  // what the connection had read already is held
  QCOMPARE(probe.statuses().size(), 1);
  probe.transport.unread = 0;  // the first reply went out; the next one is not read
  // resume() answers one more request and stops again, because that reply is not read either.
  probe.session.resume();
  QCOMPARE(probe.statuses().size(), 2);

  probe.transport.clientReads = true;
  probe.transport.unread = 0;
  probe.session.resume();
  // 5 + 1000 requests in all: this one resume() answers the remaining 1003, as each reply is now
  // read at once.
  QCOMPARE(probe.statuses().size(), 1005);
  QVERIFY(!probe.session.waitingForReader());
  QVERIFY(!probe.session.requestUnderWay());
  QVERIFY(!probe.transport.closed);
}

// Provides a QCoreApplication without a GUI; settle() and QTRY_COMPARE process events while they
// wait for the writer thread.
QTEST_GUILESS_MAIN(HttpSessionTest)
#include "tst_http_session.moc"
