#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>

// The texts of the server's log: the access line, the error record and the error block. Pure
// functions of their inputs, so that every field can be checked without a clock or a socket.

// A wall-clock instant broken down in local time, to the microsecond.
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
};

[[nodiscard]] LocalTime toLocalTime(std::chrono::system_clock::time_point instant);

// YYYY-MM-DD<separator>HH:MM:SS.mmm, then three more digits unless the microseconds within the
// millisecond are 000.
[[nodiscard]] QByteArray formatTimestamp(const LocalTime& time, char separator);

// H:MM:SS.uuuuuu, hours unbounded.
[[nodiscard]] QByteArray formatElapsed(std::chrono::microseconds elapsed);

// What failed and where: the exception's own text and the stages it passed on its way out.
struct HandlerFailure {
  QByteArray description;
  QByteArray trace;
};

// What the log says about one request: when it started, how long it took, what was asked.
struct RequestSummary {
  LocalTime start;
  std::chrono::microseconds elapsed{0};
  QByteArray method;
  QByteArray pathAndQuery;  // the path as written, then "?" and the query when there is one
};

// The text with every control character (C0, DEL, and C1 in UTF-8) written as \xHH, so that
// nothing a client sent can end a log line early, forge one, or drive a terminal. Every field
// of the texts below that comes from outside the program passes through it.
[[nodiscard]] QByteArray escapedControls(QByteArrayView text);

[[nodiscard]] QByteArray accessLine(const RequestSummary& request, int status);
[[nodiscard]] QByteArray errorRecord(const RequestSummary& request, const HandlerFailure& failure);
// The standard-error block: a dated "ERROR - " line, the message, the failure's trace.
[[nodiscard]] QByteArray errorBlock(const LocalTime& now, const QByteArray& message,
                                    const HandlerFailure& failure);

// The messages of the error block for its three causes.
[[nodiscard]] QByteArray handlerFailureMessage(const RequestSummary& request,
                                               const HandlerFailure& failure);
[[nodiscard]] QByteArray parseFailureMessage(const HandlerFailure& failure);
[[nodiscard]] QByteArray asynchronousFailureMessage(const HandlerFailure& failure);
