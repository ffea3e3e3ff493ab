#pragma once

#include "routing.h"
#include "server_limits.h"
#include "server_log.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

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
  };

  HttpSession(const RouteTable& routes, const ServerLimits& limits, const ServerLog& log,
              Transport& transport);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // Bytes as they came from the client, in any pieces.
  void receive(QByteArrayView bytes);
  // The client went away, or ended its stream: nothing more is read, and a request that had not
  // ended fails its handler and gets no reply. Replies already sent are left to go out.
  void peerClosed();
  // Nothing moved for the stall timeout: an unanswered request gets 408 and the connection ends.
  void stalled();

  // Bytes of a request have arrived and its exchange is not over.
  [[nodiscard]] bool requestUnderWay() const;
  // A reply that ends the connection has been sent; further bytes are ignored.
  [[nodiscard]] bool closing() const;

 private:
  struct Exchange;
  class Parser;
  [[nodiscard]] qsizetype parse(QByteArrayView input);
  // The length of the header at the start of the bytes once it is complete; 0 while it is not,
  // or when it is refused for its size.
  [[nodiscard]] qsizetype completeHeaderLength(QByteArrayView received);
  void startParser();
  void refuse(int status, const QByteArray& text);
  void beginExchange();
  void finishExchange();
  void bodyBytes(QByteArrayView bytes);
  template <typename Step>
  void runHandlerStep(Step step);
  void answer(Reply reply, bool thenClose);
  void failHandler(const std::exception_ptr& error, bool clientStillThere);
  void deliver(const Reply& reply, bool thenClose);
  void closeAfterReply();
  [[nodiscard]] RequestSummary finishedSummary() const;

  const RouteTable& _routes;
  const ServerLimits& _limits;
  const ServerLog& _log;
  Transport& _transport;
  std::unique_ptr<Parser> _parser;
  std::unique_ptr<Exchange> _exchange;
  QByteArray _pending;  // received bytes the parser has not taken yet
  bool _closing = false;
};
