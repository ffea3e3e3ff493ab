// Feeds arbitrary bodies to the multipart parser, whole and in pieces, and traps when the two
// disagree: what the parser finds must not depend on how the bytes arrive.
#include "multipart_parser.h"

#include <cstdint>
#include <cstdlib>

namespace {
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

QByteArray parse(QByteArrayView body, qsizetype pieceSize) {
  EventLog events;
  MultipartParser parser("B0undary", events);
  try {
    for (qsizetype at = 0; at < body.size(); at += pieceSize)
      parser.feed(body.sliced(at, std::min(pieceSize, body.size() - at)));
    parser.finish();
    return events.log + "|complete";
  } catch (const MultipartSyntaxError&) {
    return events.log + "|refused";
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const qsizetype pieceSize = 1 + data[0] % 16;
  const QByteArrayView body(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
  const QByteArray whole = parse(body, body.size() + 1);
  // The log is cut at the failure point in both, so the content before it must agree too.
  if (parse(body, pieceSize) != whole)
    std::abort();
  return 0;
}
