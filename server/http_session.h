#pragma once

#include "routing.h"
#include "server_limits.h"
#include "server_log.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <memory>
#include <optional>

// HTTP/1.1 on one connection, without the socket: parses the requests out of the received bytes
// (persistent and pipelined), builds each request record, passes it through the request logger
// and the router, streams its body to the handler, and hands the replies' bytes to its transport.
class HttpSession {
 public:
  // What the session asks of its connection.
  class Transport {
   public:
    virtual ~Transport() = default;
    virtual void send(const QByteArray& bytes) = 0;
    // No further request is read: end the connection once the bytes sent have gone out.
    virtual void closeAfterSending() = 0;
    // Bytes handed to send() that have not gone out to the client yet.
    [[nodiscard]] virtual qint64 unsent() const = 0;
    // The handler that held the request up can go on: call resumeHandler(). Called in a turn of
    // the loop of its own, never from within a call to the session.
    virtual void handlerWoke() = 0;
  };

  HttpSession(const RouteTable& routes, const ServerLimits& limits, const ServerLog& log,
              Transport& transport);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Bytes as they came from the client, in any pieces. Bytes that arrive once the header under
  // way is past its deadline get 408 and end the connection.
  void receive(QByteArrayView bytes);
  // The client went away, or ended its stream: nothing more is read, and a request that had not
  // ended fails its handler and gets no reply. Replies already sent are left to go out; one
  // still awaited from the handler goes out when it comes, and then the connection closes.
  void peerClosed();
  // Nothing moved for the stall timeout, or the header under way is past its deadline: an
  // unanswered request gets 408 and the connection ends.
  void stalled();
  // Everything sent has gone out: the requests held back until then are parsed now.
  void resume();
  // The handler that held the request up has woken: its answer, or more of its body.
  void resumeHandler();
  // Before anything is read: the client is told to come back later (503 with Retry-After), and
  // the connection ends.
  void turnAway();

  // A client that pipelines gets no request parsed while the reply before it has not gone out:
  // whole requests are held back, and the connection reads no further until resume().
  [[nodiscard]] bool waitingForReader() const { return _phase == Phase::HeldBack; }
  // The handler's work off the loop is behind, or its answer is not ready: the connection reads
  // no further until resumeHandler().
  [[nodiscard]] bool waitingForHandler() const;
  // When the header now being received must be whole; nothing while none is under way.
  [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> headerDeadline() const;

  // Bytes of a request have arrived and its exchange is not over.
  [[nodiscard]] bool requestUnderWay() const;
  // A reply that ends the connection has been sent; further bytes are ignored.
  [[nodiscard]] bool closing() const { return _phase == Phase::Closing; }

 private:
  // Where the session stands; each step asks this one value what to do.
  enum class Phase {
    Idle,              // no request begun, or only part of a header received
    HeldBack,          // requests wait until the client reads the reply before them
    Header,            // a whole header is with the parser
    AwaitingContinue,  // the header is in; the client sends its body only after 100 Continue
    Receiving,         // the header is in; the body goes to the handler until it answers
    AwaitingAnswer,    // the body is whole; the handler answers once its work off the loop is done
    Answered,          // the reply is out; the rest of the body is read and dropped
    Closing,           // a reply that ends the connection is out; nothing more is read
  };
  struct Exchange;
  class Parser;
  [[nodiscard]] qsizetype parse(QByteArrayView input);
  // The length of the header at the start of the bytes once it is complete; 0 while it is not,
  // or when it is refused for its size.
  [[nodiscard]] qsizetype completeHeaderLength(QByteArrayView received);
  [[nodiscard]] static qsizetype afterEmptyLines(QByteArrayView input, qsizetype offset);
  void startParser();
  void refuse(int status, const QByteArray& text);
  void beginExchange();
  void finishExchange();
  void bodyBytes(QByteArrayView bytes);
  template <typename Step>
  void runHandlerStep(Step step);
  void answer(Reply reply, bool thenClose);
  // A request that may not write: 403, its access line and an error record that names the rule.
  void refuseWrite(const WriteRefusal& refusal);
  void failHandler(const std::exception_ptr& error, bool clientStillThere);
  void deliver(const Reply& reply, bool thenClose);
  void closeAfterReply();
  [[nodiscard]] RequestSummary finishedSummary() const;

  const RouteTable& _routes;
  const ServerLimits& _limits;
  const ServerLog& _log;
  Transport& _transport;
  Phase _phase = Phase::Idle;
  std::unique_ptr<Parser> _parser;      // from the header of a request to its end
  std::unique_ptr<Exchange> _exchange;  // from the header of a request to its end
  QByteArray _pending;                  // received bytes the parser has not taken yet
  // When the first byte of the header now being received arrived.
  std::optional<std::chrono::steady_clock::time_point> _headerStart;
};
