// Who may write: the decision from a request's headers alone, its reply and its log text.
#include "write_guard.h"

#include <QHostInfo>
#include <QTest>

namespace {
// The server of these cases: its host name is "board", and its operator added gen.lab.example.
const ServerNames names("board", {"gen.lab.example"});

// A request to /upload with header fields written as "Name: value".
RequestRecord post(const QByteArrayList& fields) {
  // A list of pairs rather than a map, so that repeated fields reach the guard as sent; the rows
  // with two Origin or two Sec-Fetch-Site fields depend on it.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  for (const QByteArray& field : fields) {
    const qsizetype colon = field.indexOf(':');
    // "Origin:" has nothing after its colon, so it becomes a field that is present with an empty
    // value, not a missing one.
    headers.emplace_back(field.first(colon), field.sliced(colon + 1).trimmed());
  }
  return buildRequestRecord("POST", "/upload", std::move(headers));
}

// Turns the decision into text so that a failed comparison prints readable words.
QByteArray ruleOf(const std::optional<WriteRefusal>& refusal) {
  if (!refusal)
    return "taken";
  // Every rule other than CrossSiteOrigin is reported as an unknown host name, so a new rule needs
  // its own branch here.
  return refusal->rule == WriteRule::CrossSiteOrigin ? "cross-site origin" : "unknown host name";
}
}  // namespace

// One table drives refusedWrite through combinations of headers; the other slots check the texts
// made from a refusal and how the set of accepted names is built.
class WriteGuardTest : public QObject {
  Q_OBJECT
 private slots:
  void decision_data();
  void decision();
  void refusalSaysWhyAndHowToAllowAName();
  void valuesShownAreReadableAndBounded();
  void machineNamesComeFromTheHostAndTheEnvironment();
};

void WriteGuardTest::decision_data() {
  QTest::addColumn<QByteArrayList>("fields");
  QTest::addColumn<QByteArray>("rule");    // "taken", or the rule that refuses the write
  QTest::addColumn<QByteArray>("header");  // the field a refusal names

  const QByteArray taken = "taken";
  const QByteArray crossSite = "cross-site origin";
  const QByteArray unknownName = "unknown host name";
  // Every field agrees with Host, port included, which is what makes the request the server's own.
  const QByteArrayList ownPage = {"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1:8080",
                                  "Sec-Fetch-Site: same-origin", "Referer: http://127.0.0.1:8080/"};

  // What a browser sends when another site's page posts here, and DNS rebinding.
  QTest::newRow("fetch no-cors from another site")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://evil.example",
                        "Sec-Fetch-Site: cross-site", "Referer: http://evil.example/"}
      << crossSite << QByteArray("Sec-Fetch-Site");
  // With no Sec-Fetch-Site to go by, the refusal names Origin. The row above sends both, and there
  // Sec-Fetch-Site is the one named.
  QTest::newRow("another site's Origin alone")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://evil.example"} << crossSite
      << QByteArray("Origin");
  // Browsers send the word null for an origin they will not name, and it can match no Host.
  QTest::newRow("Origin null (a sandboxed or file: page)")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: null"} << crossSite
      << QByteArray("Origin");
  QTest::newRow("Sec-Fetch-Site cross-site alone")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Sec-Fetch-Site: cross-site"} << crossSite
      << QByteArray("Sec-Fetch-Site");
  // A browser's "same-site" ignores the port, so a page from another server on this machine would
  // carry it.
  QTest::newRow("Sec-Fetch-Site same-site: another port of this host")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Sec-Fetch-Site: same-site"} << crossSite
      << QByteArray("Sec-Fetch-Site");
  QTest::newRow("without Origin, another site's Referer")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Referer: http://evil.example/attack.html"}
      << crossSite << QByteArray("Referer");
  // Host and Origin agree and the browser itself says same-origin, so only the check of the name
  // against the known ones can refuse this.
  QTest::newRow("DNS rebinding: Host and Origin name another site's domain")
      << QByteArrayList{"Host: evil.example:8080", "Origin: http://evil.example:8080",
                        "Sec-Fetch-Site: same-origin"}
      << unknownName << QByteArray("Host");

  // What is taken as before.
  QTest::newRow("the server's own page") << ownPage << taken << QByteArray();
  // Missing browser headers do not count against a request; only those present are judged.
  QTest::newRow("no browser's headers (curl, scripts)")
      << QByteArrayList{"Host: 127.0.0.1:8080"} << taken << QByteArray();
  // This address is not among the names given to the server: an IP literal is taken as it is,
  // because rebinding needs a domain name.
  QTest::newRow("a LAN address") << QByteArrayList{"Host: 192.0.2.10:8080",
                                                   "Origin: http://192.0.2.10:8080"}
                                 << taken << QByteArray();
  QTest::newRow("the machine's host name")
      << QByteArrayList{"Host: board:8080", "Origin: http://board:8080"} << taken << QByteArray();
  QTest::newRow("its .local name")
      << QByteArrayList{"Host: board.local:8080", "Origin: http://board.local:8080"} << taken
      << QByteArray();

  // Names.
  QTest::newRow("a name the operator added, with a final dot")
      << QByteArrayList{"Host: gen.lab.example.:8080", "Origin: http://gen.lab.example.:8080"}
      << taken << QByteArray();
  QTest::newRow("names in another letter case")
      << QByteArrayList{"Host: BOARD.Local:8080", "Origin: http://board.LOCAL:8080"} << taken
      << QByteArray();
  QTest::newRow("an unknown name in capitals")
      << QByteArrayList{"Host: EVIL.example:8080"} << unknownName << QByteArray("Host");
  // The whole name must match; a comparison by prefix would let this through.
  QTest::newRow("a name that begins with the host name")
      << QByteArrayList{"Host: board.evil.example:8080"} << unknownName << QByteArray("Host");
  QTest::newRow("a name that begins with localhost")
      << QByteArrayList{"Host: localhost.evil.example"} << unknownName << QByteArray("Host");
  QTest::newRow("localhost") << QByteArrayList{"Host: localhost:8080",
                                               "Origin: http://localhost:8080"}
                             << taken << QByteArray();
  // The address itself holds colons, so the port may only be looked for after the closing bracket.
  QTest::newRow("[::1]:8080") << QByteArrayList{"Host: [::1]:8080", "Origin: http://[::1]:8080"}
                              << taken << QByteArray();
  QTest::newRow("an IPv4 literal by any port (a port forward)")
      << QByteArrayList{"Host: 127.0.0.1:40123", "Origin: http://127.0.0.1:40123"} << taken
      << QByteArray();
  // Read as a URL authority, "board" would be a user and evil.example the host, so the known name
  // in front must not count.
  QTest::newRow("a user before the host")
      << QByteArrayList{"Host: board@evil.example"} << unknownName << QByteArray("Host");
  QTest::newRow("a Host that is no host")
      << QByteArrayList{"Host: [::1"} << unknownName << QByteArray("Host");
  QTest::newRow("no Host (HTTP/1.0) and no Origin") << QByteArrayList{} << taken << QByteArray();
  // An Origin is only accepted by matching Host, so without a Host even a loopback Origin is
  // refused.
  QTest::newRow("no Host to compare an Origin with")
      << QByteArrayList{"Origin: http://127.0.0.1:8080"} << crossSite << QByteArray("Origin");

  // Ports, schemes and the form of an Origin.
  QTest::newRow("port missing on both sides")
      << QByteArrayList{"Host: 127.0.0.1", "Origin: http://127.0.0.1"} << taken << QByteArray();
  // Port 80 is the default of http, so a missing port and an explicit 80 are equal.
  QTest::newRow("port 80 given on one side only")
      << QByteArrayList{"Host: 127.0.0.1:80", "Origin: http://127.0.0.1"} << taken << QByteArray();
  // The Origin's missing port means 80, which differs from 8080.
  QTest::newRow("Origin without the port the Host gives")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1"} << crossSite
      << QByteArray("Origin");
  QTest::newRow("Origin with a port the Host does not give")
      << QByteArrayList{"Host: 127.0.0.1", "Origin: http://127.0.0.1:8080"} << crossSite
      << QByteArray("Origin");
  QTest::newRow("Origin of another port")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1:9000"} << crossSite
      << QByteArray("Origin");
  QTest::newRow("Origin of another address")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.2:8080"} << crossSite
      << QByteArray("Origin");
  // Host and port match here; the scheme alone makes it another origin.
  QTest::newRow("Origin https") << QByteArrayList{"Host: 127.0.0.1:8080",
                                                  "Origin: https://127.0.0.1:8080"}
                                << crossSite << QByteArray("Origin");
  // A browser's Origin is scheme, host and port only, so even a lone final slash is refused.
  QTest::newRow("Origin with a path")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1:8080/"} << crossSite
      << QByteArray("Origin");
  // Each field alone would pass; it is the repetition that is refused.
  QTest::newRow("two Origin fields, both the server's")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1:8080",
                        "Origin: http://127.0.0.1:8080"}
      << crossSite << QByteArray("Origin");
  // An empty Origin is still an Origin, unlike the absent one in the curl row.
  QTest::newRow("an empty Origin")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin:"} << crossSite << QByteArray("Origin");

  // Referer and Sec-Fetch-Site.
  QTest::newRow("own Referer with a path and a query, no Origin")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Referer: http://127.0.0.1:8080/x?y=1"} << taken
      << QByteArray();
  // The Referer is a fallback: once Origin has matched, it is not consulted.
  QTest::newRow("an Origin of its own outweighs the Referer")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Origin: http://127.0.0.1:8080",
                        "Referer: http://evil.example/"}
      << taken << QByteArray();
  // A relative reference has no host to compare, and it is refused rather than treated as absent.
  QTest::newRow("a Referer that is no URL")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Referer: /upload"} << crossSite
      << QByteArray("Referer");
  QTest::newRow("Sec-Fetch-Site none: typed or bookmarked")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Sec-Fetch-Site: none"} << taken << QByteArray();
  QTest::newRow("Sec-Fetch-Site in capitals")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Sec-Fetch-Site: Cross-Site"} << crossSite
      << QByteArray("Sec-Fetch-Site");
  // One bad value is enough, even when an acceptable one comes first.
  QTest::newRow("two Sec-Fetch-Site fields, one cross-site")
      << QByteArrayList{"Host: 127.0.0.1:8080", "Sec-Fetch-Site: same-origin",
                        "Sec-Fetch-Site: cross-site"}
      << crossSite << QByteArray("Sec-Fetch-Site");
}

void WriteGuardTest::decision() {
  QFETCH(QByteArrayList, fields);
  QFETCH(QByteArray, rule);
  QFETCH(QByteArray, header);
  const auto refusal = refusedWrite(post(fields), names);
  QCOMPARE(ruleOf(refusal), rule);
  // Rows that are taken have no refusal to look into; their header column is an empty filler.
  if (refusal)
    QCOMPARE(refusal->header, header);
}

void WriteGuardTest::refusalSaysWhyAndHowToAllowAName() {
  const auto crossSite =
      refusedWrite(post({"Host: 127.0.0.1:8080", "Origin: http://evil.example"}), names);
  // QVERIFY leaves the slot on failure, so the refusal is never dereferenced when empty.
  QVERIFY(crossSite);
  const Reply crossSiteReply = refusalReply(*crossSite, names);
  QCOMPARE(crossSiteReply.status, 403);
  QCOMPARE(*crossSiteReply.header("content-type"), QByteArray("text/plain; charset=utf-8"));
  QCOMPARE(crossSiteReply.body,
           QByteArray("Forbidden: a page of another site sent this upload (Origin: "
                      "http://evil.example), and only this server's own page may upload. Nothing "
                      "was stored."));
  // The length must count the bytes of the body, so it is compared with the body's own size and
  // not a fixed number.
  QCOMPARE(*crossSiteReply.header("content-length"),
           QByteArray::number(crossSiteReply.body.size()));
  QCOMPARE(refusalDescription(*crossSite),
           QByteArray("write refused, cross-site origin: Origin: http://evil.example"));

  // A host name with a domain: its .local form uses the first label only, so board.lab.example
  // gives board.local in the reply below.
  const ServerNames fullName("board.lab.example", {});
  const auto unknown = refusedWrite(post({"Host: gen.lab:8080"}), fullName);
  QVERIFY(unknown);
  QCOMPARE(refusalReply(*unknown, fullName).body,
           QByteArray("Forbidden: this server takes no uploads by the name this request reached "
                      "it by (Host: gen.lab:8080). Nothing was stored. Reach it by its IP "
                      "address, localhost, board.lab.example or board.local, or add the name to "
                      "the environment variable VEMRADYNE_ALLOWED_HOSTS and start the program "
                      "again."));
  QCOMPARE(refusalDescription(*unknown),
           QByteArray("write refused, unknown host name: Host: gen.lab:8080"));
  // Without a host name of its own, the text names what is left.
  QVERIFY(refusalReply(*unknown, ServerNames())
              .body.contains("Reach it by its IP address, localhost, or add the name"));
}

void WriteGuardTest::valuesShownAreReadableAndBounded() {
  QCOMPARE(shownValue("http://evil.example"), QByteArray("http://evil.example"));
  // Control characters, the backslash, 0x7f and bytes outside ASCII each become \x and two hex
  // digits, so é, two bytes in UTF-8, gives two escapes. Escaping the backslash keeps a sent
  // "\x0d" distinct from a real carriage return, and escaped line ends keep the value on one line.
  QCOMPARE(shownValue("a\r\nb\\c\x7f\xc3\xa9"), QByteArray("a\\x0d\\x0ab\\x5cc\\x7f\\xc3\\xa9"));
  // 5008 bytes in all, far beyond what may be shown.
  const QByteArray longName = QByteArray(5000, 'e') + ".example";
  const auto refusal = refusedWrite(post({"Host: " + longName}), names);
  QVERIFY(refusal);
  // The refusal already holds the shortened value, 100 bytes and three dots, so the reply and the
  // log text need no cut of their own.
  QCOMPARE(refusal->value, QByteArray(100, 'e') + "...");
  QVERIFY(refusalReply(*refusal, names).body.size() < 400);
}

void WriteGuardTest::machineNamesComeFromTheHostAndTheEnvironment() {
  // Commas, spaces and a tab separate the names, and the capitals test that case is ignored. This
  // must be set before ofThisMachine() reads it.
  qputenv(addedNamesVariable, " gen.lab.example,  Other.Example\tthird.example ");
  const ServerNames machine = ServerNames::ofThisMachine();
  // Removed before any check, because a failing check leaves the slot at once and would leave the
  // variable set.
  qunsetenv(addedNamesVariable);
  const QByteArray hostName = QHostInfo::localHostName().toUtf8();
  QVERIFY(!hostName.isEmpty());
  QCOMPARE(machine.hostName(), hostName);
  // The host name must match in either case, by its first label with .local, and next to the added
  // names and localhost.
  for (const QByteArray& name :
       {hostName, hostName.toUpper(), hostName.split('.').first() + ".local",
        QByteArray("gen.lab.example"), QByteArray("other.example"), QByteArray("third.example"),
        QByteArray("localhost")})
    QVERIFY2(machine.contains(name), name.constData());
  QVERIFY(!machine.contains("evil.example"));
  // The doubled separators above leave empty pieces, which must not turn into an accepted empty
  // name.
  QVERIFY(!machine.contains(""));
  // The names are read afresh on each call, so with the variable gone the added name is gone too.
  QVERIFY(!ServerNames::ofThisMachine().contains("gen.lab.example"));
}

// No application object is made: the decision, the texts and the local host name need no event
// loop.
QTEST_APPLESS_MAIN(WriteGuardTest)
#include "tst_write_guard.moc"
