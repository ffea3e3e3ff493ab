/*
 * Builds replies and edits their headers. Text goes through textReply, which encodes the body and
 * derives its length and charset, and the fixed error replies rest on it. setHeader stores new
 * names in lower case, while lookups ignore case.
 */
#include "reply.h"

#include "failure.h"

#include <algorithm>

namespace {
// The cast matters where char is signed: the byte 0xC3 would be -61 there and pass the test. An
// empty body counts as plain.
bool isPlainAscii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

Reply plainTextReply(int status, const char* text) {
  return textReply(status, QString::fromLatin1(text), {{"content-type", "text/plain"}});
}
}  // namespace

// The pointer leads into headers, so adding a header may leave it dangling.
const QByteArray* Reply::header(QByteArrayView name) const {
  for (const ReplyHeader& h : headers)
    if (name.compare(h.name, Qt::CaseInsensitive) == 0)
      return &h.value;
  return nullptr;
}

void Reply::setHeader(QByteArrayView name, const QByteArray& value) {
  for (ReplyHeader& h : headers)
    if (name.compare(h.name, Qt::CaseInsensitive) == 0) {
      h.value = value;
      return;
    }
  headers.push_back({name.toByteArray().toLower(), value});
}

Reply textReply(int status, const QString& text, std::vector<ReplyHeader> headers) {
  Reply reply{status, {}, text.toUtf8()};
  for (ReplyHeader& h : headers)
    reply.setHeader(h.name, h.value);
  // Set after the caller's headers so that the byte count wins over a length given there: "é" is
  // one character but counts 2.
  reply.setHeader("content-length", QByteArray::number(reply.body.size()));
  if (!isPlainAscii(reply.body)) {
    const QByteArray* type = reply.header("content-type");
    if (type == nullptr)
      reply.setHeader("content-type", "application/octet-stream; charset=utf-8");
    else if (!type->toLower().contains("charset="))
      reply.setHeader("content-type", *type + "; charset=utf-8");
  }
  return reply;
}

const Reply& notFoundReply() {
  static const Reply reply = textReply(404, QStringLiteral("Route not found"));
  return reply;
}

Reply internalErrorReply() { return plainTextReply(500, "Internal Server Error"); }

// Needs a non-null pointer, as std::rethrow_exception does. A FailureError of another kind leaves
// its catch without returning and so also ends at the internal error.
Reply failedHandlerReply(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FailureError& failure) {
    if (failure.failure().kind == FailureKind::InUse)
      return plainTextReply(409,
                            "Not stored: a program on the Vemradyne computer has the file of that "
                            "name open. Close it there, then upload the file again.");
  } catch (...) {}
  return internalErrorReply();
}

Reply badRequestReply() { return plainTextReply(400, "Bad Request"); }

Reply stripBody(Reply reply) {
  if (reply.header("content-length") != nullptr)
    reply.setHeader("content-length", "0");
  reply.body.clear();
  return reply;
}
