#pragma once

#include <QString>
#include <stdexcept>
#include <string_view>
#include <utility>

// How a failure travels in this program, in one vocabulary:
// - Inside a layer, the place that finds a failure calls fail(), which throws a FailureError; the
//   one place that can handle it catches it (as std::runtime_error, unless it branches on the
//   kind) and turns it into what its caller sees.
// - A result that arrives later (a load, a send, a connection, a delivery) carries its failure as
//   std::optional<Failure>: nothing when it succeeded.
// - What the program says goes through its "vemradyne.*" logging categories; only the access log,
//   the server's error records and the console lines a user reads at start-up are written
//   otherwise.

// What callers branch on, each with the word the diagnostics use for it.
enum class FailureKind {
  Missing,     // "file missing": nothing at the path, or no such asset
  Unreadable,  // "read error": there, but it cannot be read, or it changed while it was read
  NoRoute,     // "no route": the address cannot be reached
  Refused,     // "refused": nobody listens there
  Reset,       // "reset": the peer dropped the connection
  TimedOut,    // "timeout": no answer, or no progress, within the limit
  InUse,       // "in use": another program holds the file open so that it cannot be replaced now
  Other,       // "error"
};

[[nodiscard]] inline QString nameOf(FailureKind kind) {
  switch (kind) {
    case FailureKind::Missing:
      return QStringLiteral("file missing");
    case FailureKind::Unreadable:
      return QStringLiteral("read error");
    case FailureKind::NoRoute:
      return QStringLiteral("no route");
    case FailureKind::Refused:
      return QStringLiteral("refused");
    case FailureKind::Reset:
      return QStringLiteral("reset");
    case FailureKind::TimedOut:
      return QStringLiteral("timeout");
    case FailureKind::InUse:
      return QStringLiteral("in use");
    case FailureKind::Other:
      break;
  }
  return QStringLiteral("error");
}

// One failure: its kind, and in words what failed and why, for the person reading the log.
struct Failure {
  FailureKind kind = FailureKind::Other;
  QString message;
};

// What fail() throws. Its what() is the failure's message.
class FailureError final : public std::runtime_error {
 public:
  explicit FailureError(Failure failure)
      : std::runtime_error(failure.message.toStdString()), _failure(std::move(failure)) {}
  [[nodiscard]] const Failure& failure() const { return _failure; }

 private:
  Failure _failure;
};

[[noreturn]] inline void fail(Failure failure) { throw FailureError(std::move(failure)); }

// Fails the operation under way with a message that names the failing operation, what it was
// applied to and why, as in "cannot read /data/a.txt: No such file or directory".
[[noreturn]] inline void fail(std::string_view operation, const QString& subject,
                              const QString& why, FailureKind kind = FailureKind::Other) {
  fail({kind, QString::fromUtf8(operation.data(), qsizetype(operation.size())) + u' ' + subject +
                  QStringLiteral(": ") + why});
}
