/*
 * Splits a multipart body into parts as its bytes arrive, in pieces of any size. feed() hands the
 * bytes to the step for the current state: a search for the delimiter, a byte-by-byte check of
 * what follows it, or the collection of header lines. The receiver hears of a part once its
 * headers are whole, then gets its content in pieces if it wants it. Unfinished matches and lines
 * are kept in members between calls, and finish() belongs after the last feed() to detect a body
 * cut short. Malformed input throws MultipartSyntaxError.
 */
#include "multipart_parser.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {
bool isTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmedSpaceAndTab(QByteArrayView text) {
  while (!text.isEmpty() && isSpaceOrTab(text.front()))
    text = text.sliced(1);
  while (!text.isEmpty() && isSpaceOrTab(text.back()))
    text.chop(1);
  return text;
}

// The prefix function of the delimiter (Knuth, Morris and Pratt).
std::vector<int> fallbackTable(QByteArrayView delimiter) {
  // Entry n is the length of the longest proper prefix of the first n bytes that also ends them:
  // "abab" gives 0, 0, 0, 1, 2.
  std::vector<int> fallback(std::size_t(delimiter.size()) + 1, 0);
  int k = 0;
  for (qsizetype i = 1; i < delimiter.size(); ++i) {
    while (k > 0 && delimiter[i] != delimiter[k])
      k = fallback[std::size_t(k)];
    if (delimiter[i] == delimiter[k])
      ++k;
    fallback[std::size_t(i) + 1] = k;
  }
  return fallback;
}
}  // namespace

// The table is computed from _delimiter, so the class must declare _delimiter before _fallback:
// members are initialized in order of declaration.
MultipartParser::MultipartParser(const QByteArray& boundary, MultipartReceiver& receiver)
    : _delimiter("\r\n--" + boundary),
      _fallback(fallbackTable(_delimiter)),
      _receiver(receiver),
      _matched(2) {}  // as if the body began with CR LF, so that a delimiter opening it is found

void MultipartParser::feed(QByteArrayView bytes) {
  qsizetype at = 0;
  while (at < bytes.size()) {
    switch (_state) {
      case State::Preamble:
      case State::Content:
        at = search(bytes, at);
        break;
      case State::Headers:
        at = headerBytes(bytes, at);
        break;
      case State::Epilogue:
        return;
      default:
        delimiterEnding(bytes[at++]);
        break;
    }
  }
}

void MultipartParser::finish() const {
  if (_state != State::Epilogue)
    throw MultipartSyntaxError("the body ends before the closing delimiter and its CR LF");
}

qsizetype MultipartParser::search(QByteArrayView bytes, qsizetype from) {
  // The bytes searched are the held-back beginning of the delimiter followed by the new bytes;
  // positions count from the start of the held-back bytes.
  const qsizetype held = _matched;
  const qsizetype length = _delimiter.size();
  // Held-back bytes are not stored: they equal the delimiter's beginning and are taken from there.
  // If one call ends in CR LF within a part's content and the next begins with "x", the two bytes
  // prove to be content and are passed from _delimiter ahead of the "x".
  const auto passRange = [&](qsizetype begin, qsizetype end) {
    if (begin < held)
      pass(QByteArrayView(_delimiter).sliced(begin, std::min(end, held) - begin));
    if (end > held)
      pass(bytes.sliced(from + std::max(begin, held) - held, end - std::max(begin, held)));
  };
  qsizetype matched = _matched;
  qsizetype at = from;
  while (at < bytes.size()) {
    if (matched == 0) {
      // Nothing held: skip straight to the next CR, the delimiter's first byte.
      const void* cr = std::memchr(bytes.data() + at, '\r', std::size_t(bytes.size() - at));
      if (cr == nullptr) {
        at = bytes.size();
        break;
      }
      at = static_cast<const char*>(cr) - bytes.data() + 1;
      matched = 1;
    } else if (bytes[at] == _delimiter[matched]) {
      ++at;
      if (++matched == length) {
        const qsizetype end = held + at - from;
        // This comes before the state changes, because pass() delivers only in State::Content.
        passRange(0, end - length);
        _matched = 0;
        _state = State::AfterDelimiter;
        return at;
      }
    } else {
      // The byte is not consumed here: it is compared again with the shorter match until it fits
      // or nothing is held.
      matched = _fallback[std::size_t(matched)];
    }
  }
  // The last bytes that may still begin a delimiter stay back; those before them cannot belong to
  // one.
  passRange(0, held + at - from - matched);
  _matched = matched;
  return at;
}

void MultipartParser::pass(QByteArrayView bytes) {
  if (_state == State::Content && _contentWanted && !bytes.isEmpty())
    _receiver.partContent(bytes);
}

// Takes one byte per call, so the ending of a delimiter may be split between feeds at any point.
void MultipartParser::delimiterEnding(char c) {
  static constexpr char badDelimiter[] = "a delimiter is followed by neither CR LF nor \"--\"";
  static constexpr char badClosing[] = "the closing delimiter is not followed by CR LF";
  switch (_state) {
    case State::AfterDelimiter:
      // The closing dashes follow the boundary at once; spaces and tabs only lead to CR LF.
      if (c == '-')
        _state = State::ClosingDash;
      else if (isSpaceOrTab(c))
        _state = State::DelimiterPadding;
      else
        expect(c, '\r', State::AfterDelimiterCr, badDelimiter);
      return;
    case State::DelimiterPadding:
      return spacesThenCr(c, State::AfterDelimiterCr, badDelimiter);
    case State::AfterDelimiterCr:
      return expect(c, '\n', State::Headers, badDelimiter);
    case State::ClosingDash:
      return expect(c, '-', State::AfterClosing, badDelimiter);
    case State::AfterClosing:
      return spacesThenCr(c, State::AfterClosingCr, badClosing);
    case State::AfterClosingCr:
      return expect(c, '\n', State::Epilogue, badClosing);
    default:
      return;
  }
}

void MultipartParser::spacesThenCr(char c, State afterCr, const char* failure) {
  if (c == '\r')
    _state = afterCr;
  else if (!isSpaceOrTab(c))
    throw MultipartSyntaxError(failure);
}

void MultipartParser::expect(char c, char wanted, State next, const char* failure) {
  if (c != wanted)
    throw MultipartSyntaxError(failure);
  _state = next;
}

qsizetype MultipartParser::headerBytes(QByteArrayView bytes, qsizetype from) {
  const qsizetype lineFeed = bytes.indexOf('\n', from);
  const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed + 1;
  // The count covers all header lines of one part, line ends included, and is checked before the
  // append, so _line cannot outgrow the limit.
  _headerBytes += end - from;
  if (_headerBytes > maxPartHeaderBytes)
    throw MultipartSyntaxError("the headers of a part are too large");
  _line.append(bytes.sliced(from, end - from));
  if (lineFeed >= 0)
    headerLine();
  return end;
}

void MultipartParser::headerLine() {
  if (!_line.endsWith("\r\n"))
    throw MultipartSyntaxError("a part header line does not end with CR LF");
  const QByteArrayView line = QByteArrayView(_line).chopped(2);
  if (line.isEmpty()) {
    _contentWanted = _receiver.partBegins(_headers);
    _headers.clear();
    _headerBytes = 0;
    _line.clear();
    _state = State::Content;
    return;
  }
  const qsizetype colon = line.indexOf(':');
  // Without a colon the index is -1, which first() does not accept; the clamp gives an empty name,
  // and the test below refuses the line.
  const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
  if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenCharacter))
    throw MultipartSyntaxError("a part header name is not an HTTP token");
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  // Decoding runs on the conversion to QString, so with auto here hasError() would be asked too
  // early. Stateless makes a sequence cut off at the end of the value count as an error.
  QString value = decoder.decode(trimmedSpaceAndTab(line.sliced(colon + 1)));
  if (decoder.hasError())
    throw MultipartSyntaxError("a part header value is not UTF-8");
  _headers[name.toByteArray().toLower()] = std::move(value);
  _line.clear();
}
