// Building the request record from a request line, and routing it through the program's table.
#include "http_server.h"
#include "request_record.h"
#include "worker_pools.h"

#include <QTest>

// Follows a request from its raw method and target to the route chosen for it. buildRequestRecord
// splits the target into path and query, joins repeated headers and throws BadRequest for what it
// cannot use. The program's route table is then asked for a method and path directly, without a
// record in between, and answers with a route or null.
class RequestRoutingTest : public QObject {
  Q_OBJECT
 private slots:
  void record_data();
  void record();
  void unusableRequest_data();
  void unusableRequest();
  void repeatedHeadersJoin();
  void routes_data();
  void routes();
};

void RequestRoutingTest::record_data() {
  QTest::addColumn<QByteArray>("target");
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QByteArray>("query");
  QTest::newRow("the root") << QByteArray("/") << QByteArray("/") << QByteArray();
  QTest::newRow("a query") << QByteArray("/?a=1") << QByteArray("/") << QByteArray("a=1");
  // The question mark itself is dropped, so this record equals one built without it.
  QTest::newRow("an empty query counts as none")
      << QByteArray("/upload?") << QByteArray("/upload") << QByteArray();
  // %75 is the letter u, yet the path is not decoded. Escapes are only checked, as the refusals
  // below show.
  QTest::newRow("the path stays as written, escapes included")
      << QByteArray("/%75pload?n=%C3%A9") << QByteArray("/%75pload") << QByteArray("n=%C3%A9");
  QTest::newRow("a full http URI gives its path")
      << QByteArray("http://127.0.0.1:8080/upload?x") << QByteArray("/upload") << QByteArray("x");
  // The scheme is recognised in capitals too, and the missing path becomes a slash.
  QTest::newRow("a full URI without a path is the root")
      << QByteArray("HTTP://host") << QByteArray("/") << QByteArray();
}

void RequestRoutingTest::record() {
  QFETCH(QByteArray, target);
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, query);
  const RequestRecord request = buildRequestRecord("GET", target, {});
  QCOMPARE(request.method, QByteArray("GET"));
  QCOMPARE(request.path, path);
  QCOMPARE(request.query, query);
}

void RequestRoutingTest::unusableRequest_data() {
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("target");
  QTest::newRow("no method") << QByteArray() << QByteArray("/");
  QTest::newRow("a fragment") << QByteArray("GET") << QByteArray("/#top");
  // The # alone is enough for a refusal, even with nothing after it, unlike the empty query.
  QTest::newRow("an empty fragment") << QByteArray("GET") << QByteArray("/upload#");
  QTest::newRow("a relative path") << QByteArray("GET") << QByteArray("upload");
  // HTTP knows this form for OPTIONS, but the record needs a path that begins with a slash.
  QTest::newRow("the asterisk form") << QByteArray("OPTIONS") << QByteArray("*");
  QTest::newRow("a malformed escape in the path") << QByteArray("GET") << QByteArray("/a%zz");
  QTest::newRow("a cut escape at the end") << QByteArray("GET") << QByteArray("/a%4");
  // %C3 is well formed but opens a two-byte UTF-8 sequence that never ends. The 0xFF in the next
  // row cannot occur in UTF-8 at all.
  QTest::newRow("a path escape that is not UTF-8") << QByteArray("GET") << QByteArray("/%C3");
  QTest::newRow("a query escape that is not UTF-8") << QByteArray("GET") << QByteArray("/?a=%FF");
  QTest::newRow("a malformed escape in the query") << QByteArray("GET") << QByteArray("/?%");
}

void RequestRoutingTest::unusableRequest() {
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, target);
  // The record is of no interest and is cast away; the check passes only when BadRequest is
  // thrown.
  QVERIFY_THROWS_EXCEPTION(BadRequest, (void)buildRequestRecord(method, target, {}));
}

void RequestRoutingTest::repeatedHeadersJoin() {
  const RequestRecord request = buildRequestRecord(
      "POST", "/upload", {{"Accept", "a"}, {"Content-Type", "text/plain"}, {"accept", "b"}});
  // The values are joined in the order received, with a comma and no space, although another
  // header stands between them.
  QCOMPARE(request.header("ACCEPT"), std::optional<QByteArray>("a,b"));
  QCOMPARE(request.header("content-type"), std::optional<QByteArray>("text/plain"));
  // An absent header gives nullopt, not an empty value.
  QCOMPARE(request.header("expect"), std::nullopt);
}

void RequestRoutingTest::routes_data() {
  QTest::addColumn<QByteArray>("method");
  QTest::addColumn<QByteArray>("path");
  QTest::addColumn<QByteArray>("routeMethod");  // empty: no route, the not-found reply
  QTest::addColumn<bool>("stripsBody");
  QTest::newRow("GET /") << QByteArray("GET") << QByteArray("/") << QByteArray("GET") << false;
  // Case is ignored for the method but counts in the path, as /Upload below shows.
  QTest::newRow("get / is served like GET /")
      << QByteArray("get") << QByteArray("/") << QByteArray("GET") << false;
  // HEAD has a route of its own, which differs from GET by carrying a filter.
  QTest::newRow("HEAD / strips the body")
      << QByteArray("HEAD") << QByteArray("/") << QByteArray("HEAD") << true;
  QTest::newRow("POST /upload") << QByteArray("POST") << QByteArray("/upload") << QByteArray("POST")
                                << false;
  // A known path with the wrong method has no route, so it is answered like an unknown path.
  QTest::newRow("GET /upload") << QByteArray("GET") << QByteArray("/upload") << QByteArray()
                               << false;
  QTest::newRow("POST /") << QByteArray("POST") << QByteArray("/") << QByteArray() << false;
  QTest::newRow("PUT /upload") << QByteArray("PUT") << QByteArray("/upload") << QByteArray()
                               << false;
  QTest::newRow("/upload/ is another path")
      << QByteArray("POST") << QByteArray("/upload/") << QByteArray() << false;
  QTest::newRow("/Upload is another path")
      << QByteArray("POST") << QByteArray("/Upload") << QByteArray() << false;
  QTest::newRow("/index.html") << QByteArray("GET") << QByteArray("/index.html") << QByteArray()
                               << false;
}

void RequestRoutingTest::routes() {
  QFETCH(QByteArray, method);
  QFETCH(QByteArray, path);
  QFETCH(QByteArray, routeMethod);
  QFETCH(bool, stripsBody);
  // Declared before the table, so the pools are destroyed after the routes that were given one of
  // them.
  WorkerPools pools;
  // Matched only: no handler runs, no folder is named.
  const RouteTable table = programRoutes({}, pools.uploadWriting, {});
  const Route* route = table.match(method, path);
  QCOMPARE(route ? route->method : QByteArray(), routeMethod);
  // Without a route there is no filter to look at, so stripsBody has no effect in those rows.
  if (route)
    QCOMPARE(route->filter != nullptr, stripsBody);
}

QTEST_APPLESS_MAIN(RequestRoutingTest)
#include "tst_request_routing.moc"
