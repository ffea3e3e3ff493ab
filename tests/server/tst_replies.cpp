// The text reply rule, the shared replies, the HEAD filter and what the reply writer puts on the
// wire.
#include "failure.h"
#include "reply.h"
#include "reply_writer.h"

#include <QTest>
#include <exception>
#include <new>

// Checks replies at two stages: as Reply values with status, headers and body, and as the bytes
// that serializeReply makes of them. The text rule, the fixed replies, the failure replies and the
// body filter produce the values; the wire tests then show which headers the writer adds, replaces
// and in what order. The date is passed in as the text D, so the expected bytes do not depend on
// the clock.
class RepliesTest : public QObject {
  Q_OBJECT
 private slots:
  void textReplyRule_data();
  void textReplyRule();
  void fixedReplies();
  void failedHandlerReplies_data();
  void failedHandlerReplies();
  void headFilter();
  void wire_data();
  void wire();
  void imfFixdate();
};

using Headers = std::vector<ReplyHeader>;
// addColumn and QFETCH carry values through Qt's meta-type system, which has to know these three
// types before the tests below use them.
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(Reply)
Q_DECLARE_METATYPE(std::exception_ptr)

void RepliesTest::textReplyRule_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<Headers>("given");
  QTest::addColumn<QByteArray>("contentLength");
  QTest::addColumn<QByteArray>("contentType");  // empty: the reply names none

  QTest::newRow("ASCII keeps the handler's headers")
      << QString("abc") << Headers{{"content-type", "text/html"}} << QByteArray("3")
      << QByteArray("text/html");
  QTest::newRow("ASCII without a type stays without one")
      << QString("abc") << Headers{} << QByteArray("3") << QByteArray();
  // The text has 24 characters, but é takes two bytes in UTF-8, so the length is 25. The length
  // counts bytes, not characters.
  QTest::newRow("non-ASCII without a type becomes octet-stream")
      << QString::fromUtf8("File uploaded: wellé.bin") << Headers{} << QByteArray("25")
      << QByteArray("application/octet-stream; charset=utf-8");
  // 15 bytes of ASCII, three for each of the two ideographs and four for .bin make 25.
  QTest::newRow("non-ASCII marks text/plain, as the upload's answer names it")
      << QString::fromUtf8("File uploaded: 波形.bin") << Headers{{"content-type", "text/plain"}}
      << QByteArray("25") << QByteArray("text/plain; charset=utf-8");
  // The name is given in capitals here and in lower case above, and the charset is added in both
  // cases.
  QTest::newRow("non-ASCII marks a type that names no charset")
      << QString::fromUtf8("é") << Headers{{"Content-Type", "text/html"}} << QByteArray("2")
      << QByteArray("text/html; charset=utf-8");
  // The given type stays untouched, while the length still counts the UTF-8 bytes of the body, two
  // for é.
  QTest::newRow("non-ASCII leaves a charset the handler named")
      << QString::fromUtf8("é") << Headers{{"content-type", "text/plain; charset=latin1"}}
      << QByteArray("2") << QByteArray("text/plain; charset=latin1");
}

void RepliesTest::textReplyRule() {
  QFETCH(QString, text);
  QFETCH(Headers, given);
  QFETCH(QByteArray, contentLength);
  QFETCH(QByteArray, contentType);
  const Reply reply = textReply(201, text, given);
  QCOMPARE(reply.status, 201);
  QCOMPARE(reply.body, text.toUtf8());
  // header() gives a pointer and finds the name in any case. It is followed without a check here,
  // so a reply lacking a length would crash the test and not fail it.
  QCOMPARE(*reply.header("Content-Length"), contentLength);
  // A missing type gives null, which is turned into the empty array that the rows use for none.
  const QByteArray* type = reply.header("content-type");
  QCOMPARE(type ? *type : QByteArray(), contentType);
}

void RepliesTest::fixedReplies() {
  QCOMPARE(notFoundReply().status, 404);
  QCOMPARE(notFoundReply().body, QByteArray("Route not found"));
  QCOMPARE(*notFoundReply().header("content-length"), QByteArray("15"));
  // This reply names no type itself; the writer fills in its default, as the first wire row shows.
  QVERIFY(notFoundReply().header("content-type") == nullptr);
  const Reply failed = internalErrorReply();
  QCOMPARE(failed.status, 500);
  QCOMPARE(failed.body, QByteArray("Internal Server Error"));
  QCOMPARE(*failed.header("content-type"), QByteArray("text/plain"));
  QCOMPARE(*failed.header("content-length"), QByteArray("21"));
  const Reply bad = badRequestReply();
  QCOMPARE(bad.status, 400);
  QCOMPARE(bad.body, QByteArray("Bad Request"));
  QCOMPARE(*bad.header("content-type"), QByteArray("text/plain"));
  QCOMPARE(*bad.header("content-length"), QByteArray("11"));
}

// Only a file held open by another program tells the client more than that the handler failed.
void RepliesTest::failedHandlerReplies_data() {
  QTest::addColumn<std::exception_ptr>("error");
  QTest::addColumn<QByteArray>("statusLine");
  QTest::addColumn<QByteArray>("body");
  const QByteArray failed = "Internal Server Error";
  // make_exception_ptr wraps the error without a throw in the test. The message text stands in no
  // expected body, so a reply that passed it on to the client would fail.
  const auto failure = [](FailureKind kind) {
    return std::make_exception_ptr(FailureError({kind, QStringLiteral("cannot replace a.bin")}));
  };
  QTest::newRow("a file in use: 409, why and what to do")
      << failure(FailureKind::InUse) << QByteArray("HTTP/1.1 409 Conflict\r\n")
      << QByteArray(
             "Not stored: a program on the Vemradyne computer has the file of that name "
             "open. Close it there, then upload the file again.");
  QTest::newRow("a failure of another kind")
      << failure(FailureKind::Other) << QByteArray("HTTP/1.1 500 Internal Server Error\r\n")
      << failed;
  QTest::newRow("an exception of the language's own")
      << std::make_exception_ptr(std::bad_alloc())
      << QByteArray("HTTP/1.1 500 Internal Server Error\r\n") << failed;
  // An exception_ptr can hold any copyable type, here an int, so handling std::exception alone
  // would not be enough.
  QTest::newRow("something that is no exception")
      << std::make_exception_ptr(7) << QByteArray("HTTP/1.1 500 Internal Server Error\r\n")
      << failed;
}

void RepliesTest::failedHandlerReplies() {
  QFETCH(std::exception_ptr, error);
  QFETCH(QByteArray, statusLine);
  QFETCH(QByteArray, body);
  const Reply reply = failedHandlerReply(error);
  // The empty braces take the default options, which must send the body for the check of the
  // ending to hold.
  const QByteArray wire = serializeReply(reply, {}, "D");
  QVERIFY2(wire.startsWith(statusLine), wire.constData());
  // Including the blank line before the body makes this a check of the whole body, not just of its
  // last words.
  QVERIFY2(wire.endsWith("\r\n\r\n" + body), wire.constData());
  QCOMPARE(*reply.header("content-type"), QByteArray("text/plain"));
}

void RepliesTest::headFilter() {
  const Reply page =
      textReply(200, QStringLiteral("<html></html>"), {{"content-type", "text/html"}});
  // The filter sets the length to 0, although the page had 13 bytes. Leaving the body out in the
  // writer is different: there the length of the full body stays, as the HEAD wire row shows.
  const Reply stripped = stripBody(page);
  QCOMPARE(stripped.status, 200);
  QVERIFY(stripped.body.isEmpty());
  QCOMPARE(*stripped.header("content-length"), QByteArray("0"));
  QCOMPARE(*stripped.header("content-type"), QByteArray("text/html"));
}

void RepliesTest::wire_data() {
  QTest::addColumn<Reply>("reply");
  QTest::addColumn<bool>("sendBody");
  // The connection mode travels as an int, since its enum is not declared to the meta-type system
  // here, and is cast back in the slot.
  QTest::addColumn<int>("connection");
  QTest::addColumn<QByteArray>("bytes");
  const QByteArray securityHeaders =
      "x-frame-options: SAMEORIGIN\r\nx-content-type-options: nosniff\r\n"
      "x-xss-protection: 1; mode=block\r\n";
  const QByteArray tail = "x-powered-by: vemradyne\r\ndate: D\r\n";

  // Persist writes no connection header, whereas Close and PersistOnRequest in the rows below each
  // add one.
  QTest::newRow("not found: the default content type, content-length, then the body")
      << notFoundReply() << true << int(WireOptions::Connection::Persist)
      << "HTTP/1.1 404 Not Found\r\ncontent-type: text/plain; charset=utf-8\r\n" + securityHeaders +
             "content-length: 15\r\n" + tail + "\r\nRoute not found";
  // A replaced default keeps its place: content-type stays first and x-powered-by stays just
  // before the date. The header without a default, cache-control, goes between the security
  // headers and the length.
  Reply own = textReply(200, QStringLiteral("hi"),
                        {{"Content-Type", "text/html"},
                         {"X-Frame-Options", "DENY"},
                         {"X-Powered-By", "other"},
                         {"Cache-Control", "no-store"}});
  QTest::newRow("the reply's own headers replace the defaults, names in lower case")
      << own << true << int(WireOptions::Connection::Close)
      << QByteArray(
             "HTTP/1.1 200 OK\r\ncontent-type: text/html\r\nx-frame-options: DENY\r\n"
             "x-content-type-options: nosniff\r\nx-xss-protection: 1; mode=block\r\n"
             "cache-control: no-store\r\ncontent-length: 2\r\nx-powered-by: other\r\ndate: D\r\n"
             "connection: close\r\n\r\nhi");
  // textReply adds no type to ASCII text, so the writer's default appears. The 19 is the length of
  // the body.
  QTest::newRow("a client told to come back later reads why in the status line")
      << textReply(503, QStringLiteral("Service Unavailable"), {{"Retry-After", "5"}}) << true
      << int(WireOptions::Connection::Close)
      << "HTTP/1.1 503 Service Unavailable\r\ncontent-type: text/plain; charset=utf-8\r\n" +
             securityHeaders + "retry-after: 5\r\ncontent-length: 19\r\n" + tail +
             "connection: close\r\n\r\nService Unavailable";
  // The length stays 15 and the output ends at the blank line, so the client learns the size
  // without getting the body.
  QTest::newRow("a HEAD request gets the headers and no body")
      << notFoundReply() << false << int(WireOptions::Connection::PersistOnRequest)
      << "HTTP/1.1 404 Not Found\r\ncontent-type: text/plain; charset=utf-8\r\n" + securityHeaders +
             "content-length: 15\r\n" + tail + "connection: keep-alive\r\n\r\n";
}

void RepliesTest::wire() {
  QFETCH(Reply, reply);
  QFETCH(bool, sendBody);
  QFETCH(int, connection);
  QFETCH(QByteArray, bytes);
  const WireOptions options{sendBody, WireOptions::Connection(connection)};
  QCOMPARE(serializeReply(reply, options, "D"), bytes);
}

void RepliesTest::imfFixdate() {
  QCOMPARE(httpDate(0), QByteArray("Thu, 01 Jan 1970 00:00:00 GMT"));
  // The argument is seconds since 1970 in UTC. The day of the month keeps two digits, 05, and the
  // day and month names are English.
  QCOMPARE(httpDate(1709629622), QByteArray("Tue, 05 Mar 2024 09:07:02 GMT"));
}

QTEST_APPLESS_MAIN(RepliesTest)
#include "tst_replies.moc"
