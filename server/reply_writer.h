#pragma once

#include "reply.h"

#include <ctime>

// How a reply goes on the wire beyond its own content: whether the body is sent (never for a
// HEAD request) and what the connection does afterwards.
struct WireOptions {
  enum class Connection { Persist, PersistOnRequest, Close };
  bool sendBody = true;
  // Persist: HTTP/1.1's default, no header; PersistOnRequest: an HTTP/1.0 client asked to keep
  // the connection; Close: the connection ends after this reply.
  Connection connection = Connection::Persist;
};

// The reply's bytes as sent: status line, the listener's default headers overridden by the
// reply's own, content-length, x-powered-by and date unless the reply has them, names in lower
// case, then the body. Never chunked.
[[nodiscard]] QByteArray serializeReply(const Reply& reply, const WireOptions& options,
                                        const QByteArray& date);

// The IMF-fixdate of RFC 7231 for an instant, in GMT ("Tue, 05 Mar 2024 09:07:02 GMT").
[[nodiscard]] QByteArray httpDate(std::time_t instant);
// The date header's value for now, formatted once per second.
[[nodiscard]] QByteArray currentHttpDate();

// The interim reply to "Expect: 100-continue".
[[nodiscard]] QByteArray continueReply();

inline constexpr char poweredBy[] = "vemradyne";
