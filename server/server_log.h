#pragma once

#include "log_format.h"

#include <QLoggingCategory>
#include <cstdio>
#include <exception>

// What the server says besides its log below: its diagnostics, shown when asked for
// (QT_LOGGING_RULES="vemradyne.*=true"), and its warnings, shown unless turned off.
Q_DECLARE_LOGGING_CATEGORY(lcServer)

// Where the server's access lines, error records and error blocks go. Each text is written whole
// and flushed at once, so that a log that is a file or a pipe shows it as it happens.
class ServerLog {
 public:
  ServerLog(std::FILE* out, std::FILE* err) : _out(out), _err(err) {}

  // The process's standard output and standard error.
  [[nodiscard]] static ServerLog standardStreams();

  void access(const RequestSummary& request, int status) const;
  // A request the server would not serve: its access line, then the error record that says why,
  // both on the output. No error block: nothing failed.
  void refused(const RequestSummary& request, int status, const HandlerFailure& reason) const;
  // A failed handler: the error record on the output, the error block on the error stream.
  void handlerFailed(const RequestSummary& request, const HandlerFailure& failure) const;
  void parseFailed(const HandlerFailure& failure) const;
  void asynchronousFailure(const HandlerFailure& failure) const;

 private:
  static void print(std::FILE* stream, const QByteArray& text);
  void printBlock(const QByteArray& message, const HandlerFailure& failure) const;

  std::FILE* _out;
  std::FILE* _err;
};

// A failure caught as an exception, with the stages it passed named as its trace.
[[nodiscard]] HandlerFailure failureOf(const std::exception_ptr& error, const char* trace);
