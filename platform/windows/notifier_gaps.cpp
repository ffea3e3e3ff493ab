#include "notifier_gaps.h"

#include "socket_system.h"
#include "wine_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

// Winsock tells a notifier what is pending each time Qt's dispatcher selects the socket's events
// anew, which it does whenever a notifier is turned on and after every activation: the outcome of
// a connection attempt, bytes and the peer's end that came before, room to write after a send
// that would have blocked. By Winsock's rules nothing is left out. Wine 8 leaves out three
// things, and under Wine alone a shim asks select() for them:
// - a refused connection attempt is never told (a successful one is); select() shows the socket
//   among the exceptions;
// - a reset that reached the socket while none of its notifiers was on is not told when one is
//   turned on, even with bytes unread before it; select() shows the socket readable and writable.
//   A reset that comes while a notifier is on is told, as are bytes and the peer's end that came
//   while none was;
// - once this side has closed its sending and the peer's end has come, nothing more is told,
//   neither bytes still unread nor that end; select() shows the socket readable.
// One timer serves every socket, and runs only while an attempt waits for its outcome, a notifier
// was just turned on, or a connection whose sending is closed is read.
namespace NotifierGaps {
namespace {

enum class Awaited { ConnectOutcome, Pending, ReadingAfterShutdown };
constexpr std::chrono::milliseconds askInterval{20};

// Whether select() shows, without waiting, what `notifier` waits for: a failed attempt among the
// exceptions, or the socket readable or writable.
bool selectShows(const QSocketNotifier& notifier, Awaited awaited) {
  const SOCKET socket = SocketSystem::handleOf(notifier.socket());
  fd_set shown;
  FD_ZERO(&shown);
  FD_SET(socket, &shown);
  fd_set* readable = nullptr;
  fd_set* writable = nullptr;
  fd_set* exceptions = nullptr;
  if (awaited == Awaited::ConnectOutcome)
    exceptions = &shown;
  else if (notifier.type() == QSocketNotifier::Read)
    readable = &shown;
  else
    writable = &shown;
  timeval now{};
  return ::select(0, readable, writable, exceptions, &now) > 0;
}

class WineShim final : public QObject {
 public:
  explicit WineShim(QObject* parent) : QObject(parent) {
    _timer.setInterval(askInterval);
    connect(&_timer, &QTimer::timeout, this, [this] { _ask(); });
  }

  // The latest wait of a notifier stands.
  void await(QSocketNotifier& notifier, Awaited awaited) {
    Q_ASSERT(notifier.thread() == thread());
    if (Waiting* waiting = _awaits(notifier))
      waiting->awaited = awaited;
    else
      _waiting.push_back({&notifier, awaited});
    if (!_timer.isActive())
      _timer.start();
  }

 private:
  struct Waiting {
    QPointer<QSocketNotifier> notifier;
    Awaited awaited;
  };

  // What is pending is asked once; an attempt's outcome until it comes, and what a connection whose
  // sending is closed has to read, as long as the notifier is on. An activation's handler may turn
  // notifiers on, which then wait for the next turn.
  void _ask() {
    std::vector<Waiting> asked = std::exchange(_waiting, {});
    std::vector<Waiting> still;
    for (const Waiting& waiting : asked) {
      if (!waiting.notifier || !waiting.notifier->isEnabled())
        continue;
      const bool shown = selectShows(*waiting.notifier, waiting.awaited);
      if (shown) {
        QEvent activation(QEvent::SockAct);
        QCoreApplication::sendEvent(waiting.notifier, &activation);
      }
      if ((waiting.awaited == Awaited::ConnectOutcome && !shown) ||
          waiting.awaited == Awaited::ReadingAfterShutdown)
        still.push_back(waiting);
    }
    for (const Waiting& waiting : still) {
      if (waiting.notifier && waiting.notifier->isEnabled() && !_awaits(*waiting.notifier))
        _waiting.push_back(waiting);
    }
    if (_waiting.empty())
      _timer.stop();
  }

  Waiting* _awaits(const QSocketNotifier& notifier) {
    const auto found =
        std::find_if(_waiting.begin(), _waiting.end(),
                     [&notifier](const Waiting& w) { return w.notifier == &notifier; });
    return found == _waiting.end() ? nullptr : &*found;
  }

  QTimer _timer;
  std::vector<Waiting> _waiting;
};

void await(QSocketNotifier& notifier, Awaited awaited) {
  static const bool underWine = Win32Host::runsUnderWine();
  if (!underWine)
    return;
  static QPointer<WineShim> shim;
  if (!shim)
    shim = new WineShim(QCoreApplication::instance());
  shim->await(notifier, awaited);
}

}  // namespace

void awaitConnectOutcome(QSocketNotifier& writeNotifier) {
  await(writeNotifier, Awaited::ConnectOutcome);
}
void awaitPending(QSocketNotifier& notifier) { await(notifier, Awaited::Pending); }
void awaitReadingAfterShutdown(QSocketNotifier& readNotifier) {
  await(readNotifier, Awaited::ReadingAfterShutdown);
}

}  // namespace NotifierGaps
