#include "http_session.h"

#include "failure.h"
#include "reply_writer.h"

#include <algorithm>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <limits>

namespace http = boost::beast::http;
using ErrorCode = boost::beast::error_code;

namespace {
constexpr char parseTrace[] = "    at request record\n    at listener";

// Where the body bytes of the request being parsed go.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // False ends the parse of this request: the session has already answered and is closing.
  virtual bool take(QByteArrayView bytes) = 0;
};

// A body type for Beast's parser that keeps nothing: every piece goes to the sink at once.
struct ForwardedBody {
  using value_type = BodySink*;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& sink) : _sink(sink) {}

    void init(const boost::optional<std::uint64_t>&, ErrorCode& ec) { ec = {}; }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, ErrorCode& ec) {
      ec = {};
      std::size_t taken = 0;
      for (const auto buffer : boost::beast::buffers_range_ref(buffers)) {
        if (!_sink->take({static_cast<const char*>(buffer.data()), qsizetype(buffer.size())})) {
          ec = http::error::body_limit;
          return taken;
        }
        taken += buffer.size();
      }
      return taken;
    }

    void finish(ErrorCode& ec) { ec = {}; }

   private:
    value_type& _sink;
  };
};

QByteArray bytesOf(boost::beast::string_view text) {
  return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray textOf(const char* text) { return QByteArray(text); }

// The body's framing leaves no doubt where the request ends (RFC 7230, 3.3.3): a transfer
// coding, when there is one, is chunked alone, the only one this server decodes. (The parser
// itself already refuses Content-Length together with Transfer-Encoding, and chunked twice.)
template <class Message>
bool framingIsSound(const Message& message) {
  return std::none_of(message.begin(), message.end(), [](const auto& field) {
    return field.name() == http::field::transfer_encoding &&
           bytesOf(field.value()).trimmed().compare("chunked", Qt::CaseInsensitive) != 0;
  });
}

// What a request of its version must say (RFC 9112): an HTTP/1.1 request names the host it is
// for in exactly one Host field, and no request names two (3.2); an HTTP/1.0 request carries no
// Transfer-Encoding, which that version does not know, so its framing would be in doubt (6.1).
template <class Message>
bool fitsItsVersion(const Message& message) {
  const auto hosts = message.count(http::field::host);
  if (message.version() >= 11)
    return hosts == 1;
  return hosts <= 1 && message.find(http::field::transfer_encoding) == message.end();
}
}  // namespace

// Beast's parser for one request, with the session as the sink of its body.
class HttpSession::Parser final : public BodySink {
 public:
  Parser(HttpSession& session, const ServerLimits& limits) : _session(session) {
    _beast.header_limit(std::uint32_t(limits.maxHeaderBytes));
    // The session counts the body against its own limit. (Beast's "no limit", boost::none,
    // compares as smaller than any Content-Length and refuses every body.)
    _beast.body_limit(std::numeric_limits<std::uint64_t>::max());
    _beast.get().body() = this;
  }
  bool take(QByteArrayView bytes) override {
    _session.bodyBytes(bytes);
    return !_session.closing();
  }
  http::request_parser<ForwardedBody> _beast;

 private:
  HttpSession& _session;
};

// The request from its header to its end: how its reply goes out, what the logger noted and who
// handles it.
struct HttpSession::Exchange {
  WireOptions::Connection connection = WireOptions::Connection::Persist;  // as the client asked
  bool head = false;
  RequestSummary summary;
  std::chrono::steady_clock::time_point stopwatch;
  const Route* route = nullptr;
  std::unique_ptr<RequestHandler> handler;  // until it answers
  quint64 bodyReceived = 0;
};

HttpSession::HttpSession(const RouteTable& routes, const ServerLimits& limits, const ServerLog& log,
                         Transport& transport)
    : _routes(routes), _limits(limits), _log(log), _transport(transport) {}

HttpSession::~HttpSession() = default;

bool HttpSession::requestUnderWay() const { return _parser != nullptr || !_pending.isEmpty(); }

void HttpSession::receive(QByteArrayView bytes) {
  if (closing())
    return;
  // However slowly a header trickles in, it must be whole by its deadline.
  if (const auto deadline = headerDeadline();
      deadline && std::chrono::steady_clock::now() > *deadline) {
    refuse(408, textOf("Request Timeout"));
    return;
  }
  if (_pending.isEmpty()) {
    const qsizetype used = parse(bytes);
    _pending = bytes.sliced(used).toByteArray();
    return;
  }
  _pending.append(bytes);
  const qsizetype used = parse(_pending);
  _pending.remove(0, used);
}

void HttpSession::resume() {
  if (_phase != Phase::HeldBack)
    return;
  const qsizetype used = parse(_pending);
  _pending.remove(0, used);
}

bool HttpSession::waitingForHandler() const {
  return _phase == Phase::AwaitingAnswer ||
         (_phase == Phase::Receiving && !_exchange->handler->ready());
}

void HttpSession::resumeHandler() {
  if (_phase != Phase::AwaitingAnswer)
    return;
  finishExchange();
  if (_phase == Phase::AwaitingAnswer)
    return;
  // The requests that came behind it.
  const qsizetype used = parse(_pending);
  _pending.remove(0, used);
}

void HttpSession::turnAway() {
  // Long enough for some of the client's own connections to have ended.
  constexpr int retryAfterSeconds = 5;
  deliver(textReply(503, QStringLiteral("Service Unavailable"),
                    {{"retry-after", QByteArray::number(retryAfterSeconds)}}),
          true);  // no request record: the request logger never saw it
}

std::optional<std::chrono::steady_clock::time_point> HttpSession::headerDeadline() const {
  if (_parser || !_headerStart)
    return std::nullopt;
  return *_headerStart + _limits.headerTimeout;
}

qsizetype HttpSession::parse(QByteArrayView input) {
  qsizetype offset = 0;
  while (!closing() && offset < input.size()) {
    if (_phase == Phase::AwaitingAnswer)
      break;  // the next request waits for this one's answer
    if (_phase == Phase::Idle || _phase == Phase::HeldBack) {
      // One request ahead of what the client has read, no more: the replies of a client that
      // pipelines without reading cannot pile up.
      _phase = _transport.unsent() > 0 ? Phase::HeldBack : Phase::Idle;
      if (_phase == Phase::HeldBack)
        break;
      if (!_headerStart)
        _headerStart = std::chrono::steady_clock::now();  // empty lines ahead of it count too
      offset = afterEmptyLines(input, offset);
      if (offset == input.size())
        break;
    }
    // The parser is given a header only once it is complete, and nothing after it, so that how
    // the bytes arrive never changes how a request is judged.
    const bool inHeader = !_parser || !_parser->_beast.is_header_done();
    const qsizetype remaining = input.size() - offset;
    // A chunked body goes to the parser at most a header limit at a time: a chunk-size line, a
    // chunk extension or a trailer that does not end within that is too long, however its bytes
    // arrive.
    const qsizetype given = inHeader ? completeHeaderLength(input.sliced(offset))
                            : _parser->_beast.chunked()
                                ? std::min(remaining, _limits.maxHeaderBytes)
                                : remaining;
    if (given == 0)
      break;
    if (!_parser)
      startParser();
    auto& beast = _parser->_beast;
    ErrorCode ec;
    const auto used = qsizetype(
        beast.put(boost::asio::const_buffer(input.data() + offset, std::size_t(given)), ec));
    offset += used;
    if (closing())
      break;
    if (ec == http::error::need_more && !inHeader) {
      if (used > 0)
        continue;
      if (given >= _limits.maxHeaderBytes)
        refuse(400, textOf("Bad Request"));
      break;
    }
    if (ec) {
      refuse(400, textOf("Bad Request"));
      break;
    }
    if (beast.is_header_done() && _phase == Phase::Header) {
      if (!framingIsSound(beast.get()) || !fitsItsVersion(beast.get())) {
        refuse(400, textOf("Bad Request"));
        break;
      }
      beginExchange();
    }
    if (!closing() && beast.is_done())
      finishExchange();
  }
  return offset;
}

qsizetype HttpSession::afterEmptyLines(QByteArrayView input, qsizetype offset) {
  // Empty lines ahead of a request line are ignored (RFC 7230, 3.5); a CR alone at the end may
  // begin one.
  while (offset < input.size()) {
    if (input[offset] == '\n')
      ++offset;
    else if (input.sliced(offset).startsWith("\r\n"))
      offset += 2;
    else
      break;
  }
  return offset;
}

qsizetype HttpSession::completeHeaderLength(QByteArrayView received) {
  const qsizetype end = received.indexOf("\r\n\r\n");
  if (end >= 0 && end + 4 <= _limits.maxHeaderBytes)
    return end + 4;
  if (end >= 0 || received.size() >= _limits.maxHeaderBytes) {
    // A request line that has not even ended is a URI too long; else the fields are too many.
    if (received.first(std::min(received.size(), _limits.maxHeaderBytes)).contains("\r\n"))
      refuse(431, textOf("Request Header Fields Too Large"));
    else
      refuse(414, textOf("URI Too Long"));
  }
  return 0;
}

void HttpSession::startParser() {
  _headerStart.reset();
  _parser = std::make_unique<Parser>(*this, _limits);
  _phase = Phase::Header;
}

void HttpSession::refuse(int status, const QByteArray& text) {
  const Reply reply = textReply(status, QString::fromLatin1(text));
  switch (_phase) {
    case Phase::Idle:
    case Phase::HeldBack:
    case Phase::Header:
      deliver(reply, true);  // no request record yet: the request logger never saw it
      break;
    case Phase::AwaitingContinue:
    case Phase::Receiving:
    case Phase::AwaitingAnswer:
      answer(reply, true);
      break;
    case Phase::Answered:
      closeAfterReply();  // the request has its reply already
      break;
    case Phase::Closing:
      break;
  }
}

void HttpSession::beginExchange() {
  const auto& message = _parser->_beast.get();
  _exchange = std::make_unique<Exchange>();
  Exchange& exchange = *_exchange;
  exchange.connection = !message.keep_alive()     ? WireOptions::Connection::Close
                        : message.version() == 10 ? WireOptions::Connection::PersistOnRequest
                                                  : WireOptions::Connection::Persist;
  exchange.head = message.method_string() == "HEAD";
  const bool bodyToCome = !_parser->_beast.is_done();
  const auto expect = message.find(http::field::expect);
  const bool awaitsContinue = bodyToCome && message.version() >= 11 && expect != message.end() &&
                              boost::beast::iequals(expect->value(), "100-continue");
  _phase = awaitsContinue ? Phase::AwaitingContinue : Phase::Receiving;

  std::vector<std::pair<QByteArray, QByteArray>> headers;
  for (const auto& field : message)
    headers.emplace_back(bytesOf(field.name_string()), bytesOf(field.value()));
  RequestRecord record;
  try {
    record = buildRequestRecord(bytesOf(message.method_string()), bytesOf(message.target()),
                                std::move(headers));
  } catch (const BadRequest&) {
    _log.parseFailed(failureOf(std::current_exception(), parseTrace));
    deliver(badRequestReply(), false);
    return;
  } catch (...) {
    _log.parseFailed(failureOf(std::current_exception(), parseTrace));
    deliver(internalErrorReply(), false);
    return;
  }

  // The request logger: the start time and the stopwatch.
  exchange.summary.start = toLocalTime(std::chrono::system_clock::now());
  exchange.stopwatch = std::chrono::steady_clock::now();
  exchange.summary.method = record.method;
  exchange.summary.pathAndQuery = record.pathAndQuery();

  const auto contentLength = _parser->_beast.content_length();
  if (contentLength && *contentLength > _limits.maxBodyBytes) {
    answer(textReply(413, QStringLiteral("Payload Too Large")), true);
    return;
  }
  exchange.route = _routes.match(record.method, record.path);
  if (exchange.route == nullptr) {
    answer(notFoundReply(), false);
    return;
  }
  if (const auto refusal = _routes.refusal(*exchange.route, record)) {
    refuseWrite(*refusal);
    return;
  }
  exchange.handler = exchange.route->handler();
  exchange.handler->setWakeUp([this] { _transport.handlerWoke(); });
  runHandlerStep([&] { return exchange.handler->begin(record); });
  // Only a handler that wants the body has the client send it.
  if (_phase == Phase::AwaitingContinue) {
    _transport.send(continueReply());
    _phase = Phase::Receiving;
  }
}

void HttpSession::bodyBytes(QByteArrayView bytes) {
  if (_phase != Phase::Receiving)
    return;  // answered already: the rest of the body is dropped
  _exchange->bodyReceived += quint64(bytes.size());
  if (_exchange->bodyReceived > _limits.maxBodyBytes) {
    answer(textReply(413, QStringLiteral("Payload Too Large")), true);
    return;
  }
  runHandlerStep([&] { return _exchange->handler->receiveBody(bytes); });
}

void HttpSession::finishExchange() {
  if (_phase == Phase::Receiving || _phase == Phase::AwaitingAnswer) {
    runHandlerStep([&] { return _exchange->handler->endOfBody(); });
    // No answer yet: the handler's work off the loop goes on, and it wakes the session.
    if (_phase == Phase::Receiving || _phase == Phase::AwaitingAnswer) {
      _phase = Phase::AwaitingAnswer;
      return;
    }
  }
  _exchange.reset();
  _parser.reset();
  if (_phase == Phase::Answered)
    _phase = Phase::Idle;
}

template <typename Step>
void HttpSession::runHandlerStep(Step step) {
  std::optional<Reply> reply;
  try {
    reply = step();
  } catch (...) {
    failHandler(std::current_exception(), true);
    return;
  }
  if (reply)
    answer(
        _exchange->route->filter ? _exchange->route->filter(std::move(*reply)) : std::move(*reply),
        false);
}

void HttpSession::answer(Reply reply, bool thenClose) {
  _log.access(finishedSummary(), reply.status);
  deliver(reply, thenClose);
}

void HttpSession::refuseWrite(const WriteRefusal& refusal) {
  const Reply reply = _routes.refusalReply(refusal);
  _log.refused(
      finishedSummary(), reply.status,
      {refusalDescription(refusal), "    at write guard\n    at router\n    at request logger"});
  deliver(reply, false);
}

void HttpSession::failHandler(const std::exception_ptr& error, bool clientStillThere) {
  const QByteArray trace = "    at handler of " + _exchange->route->method + ' ' +
                           _exchange->route->path + "\n    at router\n    at request logger";
  _log.handlerFailed(finishedSummary(), failureOf(error, trace.constData()));
  if (clientStillThere)
    deliver(failedHandlerReply(error), false);
  else
    _exchange->handler.reset();
}

void HttpSession::deliver(const Reply& reply, bool thenClose) {
  WireOptions options;
  // A client still waiting for 100 Continue decides itself whether the body it announced comes
  // after a final reply: draining it could wait for bytes that never come, and not draining it
  // could read the body as the next request. Ending the connection is right either way.
  if (thenClose || _phase == Phase::AwaitingContinue)
    options.connection = WireOptions::Connection::Close;
  if (_exchange) {
    options.sendBody = !_exchange->head;
    if (options.connection != WireOptions::Connection::Close)
      options.connection = _exchange->connection;
    _exchange->handler.reset();
  }
  // The phase moves on before the reply goes out: sending asks the session what to read next.
  const bool closes = options.connection == WireOptions::Connection::Close;
  _phase = closes ? Phase::Closing : Phase::Answered;
  _transport.send(serializeReply(reply, options, currentHttpDate()));
  if (closes)
    _transport.closeAfterSending();
}

void HttpSession::closeAfterReply() {
  _phase = Phase::Closing;
  _transport.closeAfterSending();
}

RequestSummary HttpSession::finishedSummary() const {
  RequestSummary summary = _exchange->summary;
  summary.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - _exchange->stopwatch);
  return summary;
}

void HttpSession::peerClosed() {
  // A request whose body is complete still gets its answer, and the connection ends after it.
  if (_phase == Phase::AwaitingAnswer) {
    _exchange->connection = WireOptions::Connection::Close;
    return;
  }
  if (_phase == Phase::Receiving)
    failHandler(std::make_exception_ptr(FailureError(
                    {FailureKind::Other,
                     QStringLiteral("the client went away before the request body ended")})),
                false);
  _exchange.reset();
  _parser.reset();
  _phase = Phase::Closing;
}

void HttpSession::stalled() {
  switch (_phase) {
    case Phase::Idle:
    case Phase::HeldBack:
    case Phase::Header:
      if (requestUnderWay())
        refuse(408, textOf("Request Timeout"));
      else
        closeAfterReply();  // an idle connection ends without a reply
      break;
    case Phase::AwaitingContinue:
    case Phase::Receiving:
    case Phase::AwaitingAnswer:
      refuse(408, textOf("Request Timeout"));
      break;
    case Phase::Answered:
      closeAfterReply();
      break;
    case Phase::Closing:
      break;
  }
}
