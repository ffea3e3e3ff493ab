#pragma once

#include "log_format.h"

#include <cstdio>
#include <exception>

// Where the server's access lines, error records and error blocks go. Each text is written whole
// and flushed at once, so that a log that is a file or a pipe shows it as it happens.
class ServerLog {
 public:
  ServerLog(std::FILE* out, std::FILE* err) : _out(out), _err(err) {}

  // The process's standard output and standard error.
  [[nodiscard]] static ServerLog standardStreams();

  void access(const RequestSummary& request, int status) const;
  // A failed handler: the error record on the output, the error block on the error stream.
  void handlerFailed(const RequestSummary& request, const Failure& failure) const;
  void parseFailed(const Failure& failure) const;
  void asynchronousFailure(const Failure& failure) const;

 private:
  static void print(std::FILE* stream, const QByteArray& text);
  void printBlock(const QByteArray& message, const Failure& failure) const;

  std::FILE* _out;
  std::FILE* _err;
};

// A failure caught as an exception, with the stages it passed named as its trace.
[[nodiscard]] Failure failureOf(const std::exception_ptr& error, const char* trace);
