// The multipart parser: the parts it finds and the bodies it refuses, whole and in every split.
#include "multipart_model.h"
#include "multipart_parser.h"

#include <QTest>

namespace {
// Feeds multipart bodies to the parser and compares what its receiver was told, written as one
// string, with the expected string or with "error". A parser is built from a boundary and a
// receiver, takes the body through any number of feed() calls and is closed by finish(). The same
// rows are parsed whole, cut in two at every position and byte by byte, and a separate model of
// the rules must reach the same result. This constant is spelled out in the literal bodies as
// --XyZ, so the two must change together.
const QByteArray boundary = "XyZ";

// Writes down what the parser found: each part as its headers and its content, or the failure.
class PartLog final : public MultipartReceiver {
 public:
  // Returning true asks for the part's content. The log marks no end of a part: the next bracket,
  // or the end of the text, closes it.
  bool partBegins(const PartHeaders& headers) override {
    _log += "[";
    for (const auto& [name, value] : headers)
      _log += name + '=' + value.toUtf8() + ';';
    _log += "]";
    return true;
  }
  // Content may arrive in several pieces, and appending them makes the log independent of where
  // the parser cuts.
  void partContent(QByteArrayView bytes) override { _log += bytes; }
  QByteArray _log;
};

// What the plain model of the rules finds, written as PartLog writes it.
QByteArray modelLog(const QByteArray& body, const QByteArray& boundaryText = boundary) {
  const auto parts = modelParts(body, boundaryText);
  if (!parts)
    return "error";
  QByteArray log;
  for (const ModelPart& part : *parts) {
    log += "[";
    for (const auto& [name, value] : part.headers)
      log += name + '=' + value.toUtf8() + ';';
    log += "]" + part.content;
  }
  return log;
}

// Parses a body fed in the given pieces; "error" when the parser refuses it.
QByteArray parseInPieces(const QList<QByteArrayView>& pieces) {
  // Declared before the parser that reports to it, so it is destroyed after it.
  PartLog log;
  MultipartParser parser(boundary, log);
  try {
    for (QByteArrayView piece : pieces)
      parser.feed(piece);
    // A body that stops too early can only be recognised once it is known that no more bytes
    // follow, so leaving out this call would let cut bodies pass.
    parser.finish();
  } catch (const MultipartSyntaxError&) {
    // Parts logged before the failure are dropped, so a refusal looks the same however far the
    // parser came.
    return "error";
  }
  return log._log;
}
}  // namespace

class MultipartParserTest : public QObject {
  Q_OBJECT
 private slots:
  void parts_data();
  void parts();
  void everySplitParsesAlike_data() { parts_data(); }
  void everySplitParsesAlike();
  void oversizedPartHeadersAreRefused();
  void longBoundariesAmongNearDelimiters_data();
  void longBoundariesAmongNearDelimiters();
  void onlyWantedContentIsHandedOn();
};

void MultipartParserTest::parts_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QByteArray>("found");

  const QByteArray disposition =
      "Content-Disposition: form-data; name=\"f\"; filename=\"a.bin\"\r\n";
  QTest::newRow("one part, the body opening with the delimiter")
      << "--XyZ\r\n" + disposition + "\r\nabc\r\n--XyZ--\r\n"
      << QByteArray("[content-disposition=form-data; name=\"f\"; filename=\"a.bin\";]abc");
  QTest::newRow("preamble and epilogue are ignored")
      << QByteArray("preamble\r\n--XyZ\r\n\r\nabc\r\n--XyZ--\r\nepilogue --XyZ junk")
      << QByteArray("[]abc");
  // The blank line ends the headers of the second part, and the line end after it already belongs
  // to the closing delimiter, so no content is left.
  QTest::newRow("two parts, the second empty")
      << QByteArray("--XyZ\r\nA: 1\r\n\r\nfirst\r\n--XyZ\r\nB: 2\r\n\r\n\r\n--XyZ--\r\n")
      << QByteArray("[a=1;]first[b=2;]");
  // None of these is a delimiter: --Xy lacks a letter, -XyZ lacks a dash, and the last follows a
  // bare LF instead of CR LF. The CR LF right before the real delimiter is not content, the one
  // before that is.
  QTest::newRow("content keeps line ends, dashes and near-delimiters exactly")
      << QByteArray("--XyZ\r\n\r\n\r\n--Xy\r\n-XyZ\n--XyZ\r\r\n\r\n--XyZ--\r\n")
      << QByteArray("[]\r\n--Xy\r\n-XyZ\n--XyZ\r\r\n");
  QTest::newRow("spaces and tabs after the delimiters")
      << QByteArray("--XyZ \t\r\n\r\nx\r\n--XyZ-- \t\r\n") << QByteArray("[]x");
  // X-One and x-one become the same name once in lower case, so v2 replaces v1. A header with
  // nothing after the colon is kept with an empty value.
  QTest::newRow("names in lower case, values trimmed, the later of a name wins")
      << QByteArray("--XyZ\r\nX-One:  v1 \r\nx-one:\tv2\r\nEMPTY:\r\n\r\n\r\n--XyZ--\r\n")
      << QByteArray("[empty=;x-one=v2;]");
  QTest::newRow("header values in UTF-8")
      << QByteArray("--XyZ\r\nName: \xE6\xB3\xA2\r\n\r\nx\r\n--XyZ--\r\n")
      << QByteArray("[name=\xE6\xB3\xA2;]x");
  // The empty log means that no part was reported, which is different from a refusal.
  QTest::newRow("a body without parts ends at once") << QByteArray("--XyZ--\r\n") << QByteArray();

  QTest::newRow("a delimiter followed by other text")
      << QByteArray("--XyZx\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  // A line start followed by the full boundary counts as a delimiter, so the letter after it is an
  // error and not content.
  QTest::newRow("the boundary inside content")
      << QByteArray("--XyZ\r\n\r\na\r\n--XyZa\r\n--XyZ--\r\n") << QByteArray("error");
  // Blanks are accepted after a complete delimiter, not within the closing one.
  QTest::newRow("spaces between the boundary and the closing dashes")
      << QByteArray("--XyZ\r\n\r\na\r\n--XyZ \t--\r\n") << QByteArray("error");
  QTest::newRow("one dash after the boundary")
      << QByteArray("--XyZ\r\n\r\na\r\n--XyZ-\r\n") << QByteArray("error");
  QTest::newRow("a header name with a space")
      << QByteArray("--XyZ\r\nBad Name: x\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  QTest::newRow("a header line without a colon")
      << QByteArray("--XyZ\r\nnocolon\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  QTest::newRow("an empty header name")
      << QByteArray("--XyZ\r\n: x\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  QTest::newRow("a folded header line")
      << QByteArray("--XyZ\r\nA: 1\r\n 2\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  QTest::newRow("a header line ending in a bare LF")
      << QByteArray("--XyZ\r\nA: 1\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  // 0xC3 opens a two-byte sequence, but a CR follows it.
  QTest::newRow("a header value that is not UTF-8")
      << QByteArray("--XyZ\r\nA: \xC3\r\n\r\n\r\n--XyZ--\r\n") << QByteArray("error");
  QTest::newRow("the body ends inside a part")
      << QByteArray("--XyZ\r\n\r\nabc") << QByteArray("error");
  // The closing delimiter needs its line end. With it, whatever follows is epilogue.
  QTest::newRow("the body ends right after the closing delimiter")
      << QByteArray("--XyZ\r\n\r\nabc\r\n--XyZ--") << QByteArray("error");
  QTest::newRow("the closing delimiter followed by text")
      << QByteArray("--XyZ\r\n\r\nabc\r\n--XyZ--x\r\n") << QByteArray("error");
  QTest::newRow("no delimiter at all") << QByteArray("just text") << QByteArray("error");
  QTest::newRow("an empty body") << QByteArray() << QByteArray("error");
  // The x keeps the first delimiter from standing at a line start, so everything up to the closing
  // one is preamble and no part is found.
  QTest::newRow("a delimiter not at a line start belongs to the preamble")
      << QByteArray("x--XyZ\r\n\r\nabc\r\n--XyZ--\r\n") << QByteArray();
}

void MultipartParserTest::parts() {
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, found);
  QCOMPARE(parseInPieces({body}), found);
  QCOMPARE(modelLog(body), found);  // the fuzzer's second opinion agrees with the cases too
}

void MultipartParserTest::everySplitParsesAlike() {
  QFETCH(QByteArray, body);
  QFETCH(QByteArray, found);
  // The range includes both ends, so an empty piece comes once first and once last and must change
  // nothing. For the empty body, the loop below adds no piece and finish() is called without any
  // feed().
  for (qsizetype at = 0; at <= body.size(); ++at) {
    const QByteArrayView whole(body);
    QCOMPARE(parseInPieces({whole.first(at), whole.sliced(at)}), found);
  }
  QList<QByteArrayView> bytes;
  for (qsizetype at = 0; at < body.size(); ++at)
    bytes.append(QByteArrayView(body).sliced(at, 1));
  QCOMPARE(parseInPieces(bytes), found);
}

void MultipartParserTest::oversizedPartHeadersAreRefused() {
  // The value alone reaches the limit, and the name, colon and line ends push the headers past it.
  // The fitting value below leaves 100 bytes for them.
  const QByteArray longValue(MultipartParser::maxPartHeaderBytes, 'v');
  QCOMPARE(parseInPieces({"--XyZ\r\nA: " + longValue + "\r\n\r\n\r\n--XyZ--\r\n"}),
           QByteArray("error"));
  const QByteArray fitting(MultipartParser::maxPartHeaderBytes - 100, 'v');
  QCOMPARE(parseInPieces({"--XyZ\r\nA: " + fitting + "\r\n\r\n\r\n--XyZ--\r\n"}),
           "[a=" + fitting + ";]");
}

void MultipartParserTest::longBoundariesAmongNearDelimiters_data() {
  QTest::addColumn<QByteArray>("boundary");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<qsizetype>("pieceSize");
  for (const qsizetype length : {1, 70, 16'000}) {
    const QByteArray letters(length, 'a');
    // The first half lacks the boundary's last letter, the second half has one dash too few. For
    // length 1 this is CR LF, two dashes, CR LF, one dash and the letter a.
    const QByteArray nearMiss = "\r\n--" + letters.chopped(1) + "\r\n-" + letters;
    // A body of the boundary's own letter: every position begins a near match. It once took
    // time of the body's length times the boundary's.
    QTest::addRow("boundary of %lld letters, 8 MiB of that letter", qlonglong(length))
        << letters << QByteArray(8 << 20, 'a') << qsizetype(64 * 1024);
    // With 16,000 letters a delimiter spans more than sixteen pieces of 999 bytes, so a match has
    // to be carried across many calls.
    QTest::addRow("boundary of %lld letters, near misses in small pieces", qlonglong(length))
        << letters << nearMiss.repeated(40) << qsizetype(999);
  }
}

void MultipartParserTest::longBoundariesAmongNearDelimiters() {
  // This name hides the constant above, so the parser is built here and not by parseInPieces, and
  // modelLog below must be given the boundary.
  QFETCH(QByteArray, boundary);
  QFETCH(QByteArray, content);
  QFETCH(qsizetype, pieceSize);
  const QByteArray body =
      "--" + boundary + "\r\nA: 1\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
  PartLog log;
  MultipartParser parser(boundary, log);
  // The last piece is whatever remains, since sliced() must not reach past the end.
  for (qsizetype at = 0; at < body.size(); at += pieceSize)
    parser.feed(QByteArrayView(body).sliced(at, std::min(pieceSize, body.size() - at)));
  parser.finish();
  QVERIFY(log._log == "[a=1;]" + content);
  QVERIFY(modelLog(body, boundary) == log._log);
}

void MultipartParserTest::onlyWantedContentIsHandedOn() {
  // Asks for the content of the second part only.
  class SecondPart final : public MultipartReceiver {
   public:
    // Each part is counted, wanted or not, and the answer is true for the second alone.
    bool partBegins(const PartHeaders&) override { return ++_parts == 2; }
    void partContent(QByteArrayView bytes) override { _content += bytes; }
    int _parts = 0;
    QByteArray _content;
  } receiver;
  MultipartParser parser(boundary, receiver);
  parser.feed("--XyZ\r\n\r\none\r\n--XyZ\r\n\r\ntwo\r\n--XyZ\r\n\r\nthree\r\n--XyZ--\r\n");
  parser.finish();
  // Declined parts are still announced, and their content is skipped without losing the delimiter
  // that follows.
  QCOMPARE(receiver._parts, 3);
  QCOMPARE(receiver._content, QByteArray("two"));
}

QTEST_APPLESS_MAIN(MultipartParserTest)
#include "tst_multipart_parser.moc"
