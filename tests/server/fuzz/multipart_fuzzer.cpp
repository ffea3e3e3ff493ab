// Feeds bodies to the multipart parser, whole and in pieces, with boundaries of any length up to
// the header limit, and traps when the two disagree, or when either disagrees with the plain
// model of the multipart rules: what the parser finds must not depend on how the bytes arrive,
// and must be what the rules say.
//
// An input is: a byte choosing the piece size; two bytes for the boundary's length and one for
// the length of the text repeated to make it, then that text; then the body, in which 0xFD
// stands for the delimiter, 0xFE c b for the byte b repeated (c + 1) * 16 KiB times, and 0xFC b
// for the byte b itself, so that small inputs make bodies of several MiB.
#include "multipart_model.h"
#include "multipart_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr qsizetype maxBoundary = 16 * 1024;  // the program's header limit
constexpr qsizetype maxBody = 8 << 20;

// Writes down every event; asks for the content of every other part.
class EventLog final : public MultipartReceiver {
 public:
  bool partBegins(const PartHeaders& headers) override {
    log += "part";
    for (const auto& [name, value] : headers)
      log += name + '=' + value.toUtf8() + '\n';
    return ++parts % 2 == 1;
  }
  void partContent(QByteArrayView bytes) override { log += bytes; }
  QByteArray log;
  int parts = 0;
};

QByteArray parse(QByteArrayView body, const QByteArray& boundary, qsizetype pieceSize) {
  EventLog events;
  MultipartParser parser(boundary, events);
  try {
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
      parser.feed(body.sliced(at, std::min(pieceSize, body.size() - at)));
    parser.finish();
    return events.log + "|complete";
  } catch (const MultipartSyntaxError&) {
    return events.log + "|refused";
  }
}

// The model's parts written as the event log writes them.
QByteArray modelLog(const QByteArray& body, const QByteArray& boundary) {
  const auto parts = modelParts(body, boundary);
  if (!parts)
    return "|refused";
  QByteArray log;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    log += "part";
    for (const auto& [name, value] : (*parts)[i].headers)
      log += name + '=' + value.toUtf8() + '\n';
    if (i % 2 == 0)
      log += (*parts)[i].content;
  }
  return log + "|complete";
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  [[nodiscard]] bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

QByteArray boundaryFrom(Input& input) {
  const qsizetype length = (input.next() | input.next() << 8) % (maxBoundary + 1);
  QByteArray seed;
  for (int count = 1 + input.next() % 16; count > 0; --count)
    seed += char(input.next());
  QByteArray boundary;
  while (boundary.size() < length)
    boundary += seed;
  return boundary.first(length);
}

QByteArray bodyFrom(Input& input, const QByteArray& delimiter) {
  QByteArray body;
  while (input.more() && body.size() < maxBody) {
    const uint8_t c = input.next();
    if (c == 0xFD) {
      body += delimiter;
    } else if (c == 0xFE) {
      const qsizetype count = (input.next() + 1) * qsizetype(16 * 1024);
      body += QByteArray(std::min(count, maxBody - body.size()), char(input.next()));
    } else if (c == 0xFC) {
      body += char(input.next());
    } else {
      body += char(c);
    }
  }
  return body;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input input{data, size};
  const uint8_t pieces = input.next();
  const QByteArray boundary = boundaryFrom(input);
  const QByteArray body = bodyFrom(input, "\r\n--" + boundary);
  // Pieces of any size, but no more than 64 Ki of them, so that large bodies stay quick.
  const qsizetype pieceSize =
      std::max(qsizetype(1 + pieces % 16) << (pieces / 16 % 12), body.size() / 65536);

  const QByteArray whole = parse(body, boundary, body.size() + 1);
  // The log is cut at the failure point in both, so the content before it must agree too.
  if (parse(body, boundary, pieceSize) != whole) {
    std::fprintf(stderr, "whole and in pieces of %lld disagree\n",
                 static_cast<long long>(pieceSize));
    std::abort();
  }
  // The model says only whether the body parses: compare the whole log when it does.
  const QByteArray model = modelLog(body, boundary);
  if (whole.endsWith("|refused") ? model != "|refused" : model != whole) {
    std::fprintf(stderr, "the parser and the model disagree\n");
    std::abort();
  }
  return 0;
}
