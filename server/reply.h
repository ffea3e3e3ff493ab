#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <exception>
#include <vector>

// One header of a reply; the name is kept in lower case, as it goes on the wire.
struct ReplyHeader {
  QByteArray name;
  QByteArray value;
};

// What a handler answers: a status, its own headers (each replaces the writer's default of the
// same name) and the body bytes.
struct Reply {
  int status = 200;
  std::vector<ReplyHeader> headers;
  QByteArray body;

  // The value of a header, compared without regard to case; nullptr when the reply has none.
  [[nodiscard]] const QByteArray* header(QByteArrayView name) const;
  void setHeader(QByteArrayView name, const QByteArray& value);
};

// A reply built from a text: the body is the text in UTF-8 and content-length its byte count;
// a body that is not plain ASCII marks its content type with charset=utf-8.
[[nodiscard]] Reply textReply(int status, const QString& text,
                              std::vector<ReplyHeader> headers = {});

// 404 "Route not found", shared by every request that matches no route.
[[nodiscard]] const Reply& notFoundReply();
// 500 "Internal Server Error", for a handler that failed.
[[nodiscard]] Reply internalErrorReply();
// What the client of a handler that failed with `error` is told: for a file that another program
// holds open (FailureKind::InUse), 409 with why and what to do; for every other failure the
// internal-error reply.
[[nodiscard]] Reply failedHandlerReply(const std::exception_ptr& error);
// 400 "Bad Request", for a request whose method or URI is unusable.
[[nodiscard]] Reply badRequestReply();

// The reply filter of HEAD routes: content-length becomes "0" and the body goes.
[[nodiscard]] Reply stripBody(Reply reply);
