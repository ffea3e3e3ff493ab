/*
 * Writes access lines and error records to one stream and error blocks to the other. The public
 * methods choose the texts; printBlock stamps a block with the present local time, and print does
 * the writing. failureOf turns a caught exception into the HandlerFailure they take.
 */
#include "server_log.h"

#include <stdexcept>

Q_LOGGING_CATEGORY(lcServer, "vemradyne.server", QtWarningMsg)

ServerLog ServerLog::standardStreams() { return ServerLog(stdout, stderr); }

void ServerLog::access(const RequestSummary& request, int status) const {
  print(_out, accessLine(request, status));
}

void ServerLog::refused(const RequestSummary& request, int status,
                        const HandlerFailure& reason) const {
  // Joined into one print call, so the record directly follows its access line.
  print(_out, accessLine(request, status) + errorRecord(request, reason));
}

void ServerLog::handlerFailed(const RequestSummary& request, const HandlerFailure& failure) const {
  print(_out, errorRecord(request, failure));
  printBlock(handlerFailureMessage(request, failure), failure);
}

void ServerLog::parseFailed(const HandlerFailure& failure) const {
  printBlock(parseFailureMessage(failure), failure);
}

void ServerLog::asynchronousFailure(const HandlerFailure& failure) const {
  printBlock(asynchronousFailureMessage(failure), failure);
}

void ServerLog::print(std::FILE* stream, const QByteArray& text) {
  std::fwrite(text.constData(), 1, size_t(text.size()), stream);
  std::fflush(stream);
}

void ServerLog::printBlock(const QByteArray& message, const HandlerFailure& failure) const {
  print(_err, errorBlock(toLocalTime(std::chrono::system_clock::now()), message, failure));
}

// Needs a non-null pointer. The text of what() belongs to the exception, so it is copied; a thrown
// value outside std::exception gets a fixed text.
HandlerFailure failureOf(const std::exception_ptr& error, const char* trace) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return {QByteArray(e.what()), QByteArray(trace)};
  } catch (...) {
    return {QByteArrayLiteral("unknown failure"), QByteArray(trace)};
  }
}
