#include "multipart_parser.h"

#include <QStringDecoder>
#include <algorithm>

namespace {
bool isTokenCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

QByteArrayView trimmedSpaceAndTab(QByteArrayView text) {
  while (!text.isEmpty() && isSpaceOrTab(text.front()))
    text = text.sliced(1);
  while (!text.isEmpty() && isSpaceOrTab(text.back()))
    text.chop(1);
  return text;
}
}  // namespace

MultipartParser::MultipartParser(const QByteArray& boundary, MultipartReceiver& receiver)
    : _delimiter("\r\n--" + boundary),
      _searcher(_delimiter.cbegin(), _delimiter.cend()),
      _receiver(receiver),
      _heldBack("\r\n") {}  // so that a delimiter at the very start of the body is found too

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

qsizetype MultipartParser::findDelimiter(QByteArrayView bytes) const {
  const char* found = std::search(bytes.cbegin(), bytes.cend(), _searcher);
  return found == bytes.cend() ? -1 : found - bytes.cbegin();
}

qsizetype MultipartParser::search(QByteArrayView bytes, qsizetype from) {
  const qsizetype delimiterLength = _delimiter.size();
  const qsizetype remaining = bytes.size() - from;
  if (!_heldBack.isEmpty()) {
    // A delimiter that begins in the held-back bytes ends within the next length - 1 bytes.
    const qsizetype taken = std::min(remaining, delimiterLength - 1);
    QByteArray window = _heldBack;
    window.append(bytes.sliced(from, taken));
    const qsizetype found = findDelimiter(window);
    if (found >= 0) {
      pass(QByteArrayView(window).first(found));
      const qsizetype used = found + delimiterLength - _heldBack.size();
      _heldBack.clear();
      _state = State::AfterDelimiter;
      return from + used;
    }
    if (taken < delimiterLength - 1) {  // all of this piece fits the window: hold back its end
      const qsizetype keep = std::min(window.size(), delimiterLength - 1);
      pass(QByteArrayView(window).first(window.size() - keep));
      _heldBack = window.last(keep);
      return bytes.size();
    }
    pass(_heldBack);
    _heldBack.clear();
  }
  const QByteArrayView rest = bytes.sliced(from);
  const qsizetype found = findDelimiter(rest);
  if (found >= 0) {
    pass(rest.first(found));
    _state = State::AfterDelimiter;
    return from + found + delimiterLength;
  }
  const qsizetype keep = std::min(rest.size(), delimiterLength - 1);
  pass(rest.first(rest.size() - keep));
  _heldBack = rest.last(keep).toByteArray();
  return bytes.size();
}

void MultipartParser::pass(QByteArrayView bytes) {
  if (_state == State::Content && _contentWanted && !bytes.isEmpty())
    _receiver.partContent(bytes);
}

void MultipartParser::delimiterEnding(char c) {
  static constexpr char badDelimiter[] = "a delimiter is followed by neither CR LF nor \"--\"";
  static constexpr char badClosing[] = "the closing delimiter is not followed by CR LF";
  switch (_state) {
    case State::AfterDelimiter:
      if (c == '-')
        _state = State::ClosingDash;
      else
        spacesThenCr(c, State::AfterDelimiterCr, badDelimiter);
      return;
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
  const QByteArrayView name = line.first(std::max<qsizetype>(colon, 0));
  if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenCharacter))
    throw MultipartSyntaxError("a part header name is not an HTTP token");
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString value = decoder.decode(trimmedSpaceAndTab(line.sliced(colon + 1)));
  if (decoder.hasError())
    throw MultipartSyntaxError("a part header value is not UTF-8");
  _headers[name.toByteArray().toLower()] = std::move(value);
  _line.clear();
}
