/*
 * Turns a Reply into the bytes of an HTTP/1.1 response and formats the date for it. serializeReply
 * writes the status line, the default headers, the reply's remaining headers and a fixed tail. The
 * reply's own value wins over a default, but the connection header follows the options alone. The
 * date is passed in, and currentHttpDate can supply it from a cache.
 */
#include "reply_writer.h"

#include "calendar_time.h"

#include <array>
#include <cstdio>

namespace {
const std::array<ReplyHeader, 4> listenerDefaults{{
    {"content-type", "text/plain; charset=utf-8"},
    {"x-frame-options", "SAMEORIGIN"},
    {"x-content-type-options", "nosniff"},
    {"x-xss-protection", "1; mode=block"},
}};

// Headers the writer places itself, after the reply's other headers.
const std::array<QByteArrayView, 4> placedLast{"content-length", "x-powered-by", "date",
                                               "connection"};

QByteArrayView reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

// Tells which headers the general loop must skip because other steps place them; without it they
// could appear twice. The comparison is case-sensitive, so the name must come in lower case.
bool isDefaultOrPlacedLast(const QByteArray& name) {
  for (const ReplyHeader& d : listenerDefaults)
    if (d.name == name)
      return true;
  for (QByteArrayView p : placedLast)
    if (p == name)
      return true;
  return false;
}

void appendHeader(QByteArray& out, QByteArrayView name, QByteArrayView value) {
  out.append(name);
  out.append(": ");
  out.append(value);
  out.append("\r\n");
}

QByteArray valueOr(const Reply& reply, QByteArrayView name, const QByteArray& fallback) {
  const QByteArray* own = reply.header(name);
  return own != nullptr ? *own : fallback;
}
}  // namespace

QByteArray serializeReply(const Reply& reply, const WireOptions& options, const QByteArray& date) {
  QByteArray out;
  out.reserve(256 + (options.sendBody ? reply.body.size() : 0));
  out.append("HTTP/1.1 ");
  out.append(QByteArray::number(reply.status));
  out.append(' ');
  out.append(reasonPhrase(reply.status));
  out.append("\r\n");
  // A reply can change the value of a default but not drop its line: a content-type of "image/png"
  // replaces the text type, and the other defaults still go out.
  for (const ReplyHeader& d : listenerDefaults)
    appendHeader(out, d.name, valueOr(reply, d.name, d.value));
  for (const ReplyHeader& h : reply.headers)
    if (!isDefaultOrPlacedLast(h.name.toLower()))
      appendHeader(out, h.name.toLower(), h.value);
  // The fallback is the body's size even when the body is not sent: 5 bytes with sendBody false
  // still announce 5.
  appendHeader(out, "content-length",
               valueOr(reply, "content-length", QByteArray::number(reply.body.size())));
  appendHeader(out, "x-powered-by", valueOr(reply, "x-powered-by", poweredBy));
  appendHeader(out, "date", valueOr(reply, "date", date));
  if (options.connection == WireOptions::Connection::Close)
    appendHeader(out, "connection", "close");
  else if (options.connection == WireOptions::Connection::PersistOnRequest)
    appendHeader(out, "connection", "keep-alive");
  out.append("\r\n");
  if (options.sendBody)
    out.append(reply.body);
  return out;
}

QByteArray httpDate(std::time_t instant) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm parts = utcCalendar(instant);
  char text[32];
  // tm_wday and tm_mon count from 0 and tm_year from 1900, so 2, 2 and 124 give Tue, Mar and 2024.
  // The fixed tables keep the names English whatever the locale. With a four-digit year the text
  // takes 29 characters, which fit with the terminator.
  const int length = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                   days[parts.tm_wday], parts.tm_mday, months[parts.tm_mon],
                                   parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return QByteArray(text, length);
}

QByteArray currentHttpDate() {
  // The start value differs from the clock's present time, so the first call formats; further
  // calls within the same second return the stored text.
  static std::time_t formattedFor = -1;
  static QByteArray formatted;
  const std::time_t now = std::time(nullptr);
  if (now != formattedFor) {
    formatted = httpDate(now);
    formattedFor = now;
  }
  return formatted;
}

QByteArray continueReply() { return QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"); }
