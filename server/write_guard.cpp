#include "write_guard.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QString>

namespace {
constexpr qsizetype shownBytes = 100;

// Where a request was sent, or where a page came from: a host (lower case; an IPv6 literal with
// its brackets) and a port.
struct Authority {
  QByteArray host;
  int port = 0;
};

struct Origin {
  QByteArray scheme;  // lower case
  Authority authority;
};

int defaultPortOf(QByteArrayView scheme) {
  if (scheme == "http")
    return 80;
  if (scheme == "https")
    return 443;
  return 0;
}

bool isIPv6Literal(QByteArrayView bracketed) {
  QHostAddress address;
  return bracketed.size() > 2 &&
         address.setAddress(QString::fromLatin1(bracketed.sliced(1, bracketed.size() - 2))) &&
         address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isIPv4Literal(QByteArrayView host) {
  QHostAddress address;
  return address.setAddress(QString::fromLatin1(host)) &&
         address.protocol() == QAbstractSocket::IPv4Protocol;
}

// A host as a Host field or a URL names it: no user, no path, no spaces, nothing a name is not
// made of.
bool isHostText(QByteArrayView host) {
  if (host.isEmpty())
    return false;
  for (const char c : host)
    if (uchar(c) <= 0x20 || uchar(c) >= 0x7F || QByteArrayView("/?#@[]\\\"<>{}|^`").contains(c))
      return false;
  return true;
}

// "host", "host:port" or "[IPv6]:port", the port defaulting to `defaultPort`; nothing when the
// text is none of these.
std::optional<Authority> authorityOf(QByteArrayView text, int defaultPort) {
  QByteArrayView host = text;
  QByteArrayView port;
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    if (close < 0 || !isIPv6Literal(text.first(close + 1)))
      return std::nullopt;
    host = text.first(close + 1);
    const QByteArrayView rest = text.sliced(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(':'))
      return std::nullopt;
    port = rest.isEmpty() ? rest : rest.sliced(1);
  } else if (const qsizetype colon = text.indexOf(':'); colon >= 0) {
    host = text.first(colon);
    port = text.sliced(colon + 1);
    if (!isHostText(host))
      return std::nullopt;
  } else if (!isHostText(host)) {
    return std::nullopt;
  }
  int number = defaultPort;
  if (!port.isEmpty()) {
    if (port.size() > 5)
      return std::nullopt;
    number = 0;
    for (const char c : port) {
      if (c < '0' || c > '9')
        return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number > 65535)
      return std::nullopt;
  }
  return Authority{host.toByteArray().toLower(), number};
}

// The origin of "scheme://authority", followed by a path, query or fragment only when
// `pathAllowed` (a Referer; an Origin is the origin alone). Nothing when the text is not that.
std::optional<Origin> originOf(QByteArrayView text, bool pathAllowed) {
  const qsizetype separator = text.indexOf("://");
  if (separator <= 0)
    return std::nullopt;
  const QByteArray scheme = text.first(separator).toByteArray().toLower();
  for (const char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return std::nullopt;
  QByteArrayView rest = text.sliced(separator + 3);
  qsizetype end = 0;
  while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#')
    ++end;
  if (end < rest.size() && !pathAllowed)
    return std::nullopt;
  const auto authority = authorityOf(rest.first(end), defaultPortOf(scheme));
  if (!authority)
    return std::nullopt;
  return Origin{scheme, *authority};
}

// Whether the origin is this server's as the request reached it: http, its Host and port.
bool isOwnOrigin(const Origin& origin, const std::optional<QByteArray>& host) {
  if (!host || origin.scheme != "http")
    return false;
  const auto own = authorityOf(*host, 80);
  return own && own->host == origin.authority.host && own->port == origin.authority.port;
}

// A host name without its domain: the name mDNS gives as NAME.local.
QByteArray firstLabel(const QByteArray& name) {
  const qsizetype dot = name.indexOf('.');
  return dot < 0 ? name : name.first(dot);
}

QByteArray withoutFinalDot(QByteArray name) {
  if (name.endsWith('.'))
    name.chop(1);
  return name;
}

// The values of a header that may come as a list, each trimmed.
QList<QByteArray> listed(const QByteArray& value) {
  QList<QByteArray> values;
  for (const QByteArray& item : value.split(','))
    values.append(item.trimmed());
  return values;
}

WriteRefusal refusal(WriteRule rule, const char* header, const QByteArray& value) {
  return {rule, header, shownValue(value)};
}

QByteArray ruleName(WriteRule rule) {
  switch (rule) {
    case WriteRule::CrossSiteOrigin:
      return "cross-site origin";
    case WriteRule::UnknownHostName:
      break;
  }
  return "unknown host name";
}
}  // namespace

ServerNames::ServerNames(QByteArrayView hostName, const QList<QByteArray>& added)
    : _hostName(hostName.toByteArray()) {
  const QByteArray host = withoutFinalDot(hostName.toByteArray().toLower());
  if (!host.isEmpty()) {
    _names += {host, firstLabel(host), firstLabel(host) + ".local"};
  }
  for (const QByteArray& name : added)
    if (const QByteArray plain = withoutFinalDot(name.trimmed().toLower()); !plain.isEmpty())
      _names.append(plain);
}

ServerNames ServerNames::ofThisMachine() {
  QByteArray added = qgetenv(addedNamesVariable);
  added.replace(',', ' ');
  return ServerNames(QHostInfo::localHostName().toUtf8(), added.simplified().split(' '));
}

bool ServerNames::contains(QByteArrayView name) const {
  const QByteArray plain = withoutFinalDot(name.toByteArray().toLower());
  return plain == "localhost" || _names.contains(plain);
}

std::optional<WriteRefusal> refusedWrite(const RequestRecord& request, const ServerNames& names) {
  // The browser's own word on where the request comes from.
  if (const auto site = request.header("sec-fetch-site"))
    for (const QByteArray& value : listed(*site))
      if (value.compare("cross-site", Qt::CaseInsensitive) == 0 ||
          value.compare("same-site", Qt::CaseInsensitive) == 0)
        return refusal(WriteRule::CrossSiteOrigin, "Sec-Fetch-Site", *site);

  const auto host = request.header("host");
  // Two Origin fields read as one value joined with ",", which is no origin.
  if (const auto origin = request.header("origin")) {
    const auto parsed = originOf(*origin, false);
    if (!parsed || !isOwnOrigin(*parsed, host))
      return refusal(WriteRule::CrossSiteOrigin, "Origin", *origin);
  } else if (const auto referer = request.header("referer")) {
    const auto parsed = originOf(*referer, true);
    if (!parsed || !isOwnOrigin(*parsed, host))
      return refusal(WriteRule::CrossSiteOrigin, "Referer", *referer);
  }

  if (!host)
    return std::nullopt;
  const auto authority = authorityOf(*host, 80);
  if (!authority)
    return refusal(WriteRule::UnknownHostName, "Host", *host);
  const QByteArray& name = authority->host;
  if (name.startsWith('[') || isIPv4Literal(name) || names.contains(name))
    return std::nullopt;
  return refusal(WriteRule::UnknownHostName, "Host", *host);
}

Reply refusalReply(const WriteRefusal& refusal, const ServerNames& names) {
  QByteArray text;
  switch (refusal.rule) {
    case WriteRule::CrossSiteOrigin:
      text = "Forbidden: a page of another site sent this upload (" + refusal.header + ": " +
             refusal.value + "), and only this server's own page may upload. Nothing was stored.";
      break;
    case WriteRule::UnknownHostName: {
      const QByteArray host = shownValue(names.hostName());
      const QByteArray machineNames =
          host.isEmpty() ? QByteArray() : ", " + host + " or " + firstLabel(host) + ".local";
      text = "Forbidden: this server takes no uploads by the name this request reached it by (" +
             refusal.header + ": " + refusal.value +
             "). Nothing was stored. Reach it by its IP address, localhost" + machineNames +
             ", or add the name to the environment variable " + addedNamesVariable +
             " and start the program again.";
      break;
    }
  }
  return textReply(403, QString::fromLatin1(text), {{"content-type", "text/plain; charset=utf-8"}});
}

QByteArray refusalDescription(const WriteRefusal& refusal) {
  return "write refused, " + ruleName(refusal.rule) + ": " + refusal.header + ": " + refusal.value;
}

QByteArray shownValue(QByteArrayView value) {
  static constexpr char hex[] = "0123456789abcdef";
  QByteArray shown;
  for (const char c : value.first(std::min(value.size(), shownBytes))) {
    const auto byte = uchar(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown.append(c);
    } else {
      shown.append("\\x");
      shown.append(hex[byte >> 4]);
      shown.append(hex[byte & 0xF]);
    }
  }
  if (value.size() > shownBytes)
    shown.append("...");
  return shown;
}
