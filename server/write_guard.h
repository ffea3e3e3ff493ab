#pragma once

#include "reply.h"
#include "request_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

// Who may write into the library. A browser on the local network also runs pages of other sites,
// and any of them can post a form here without asking first (a multipart POST needs no
// preflight), or reach this server by a name of its own that its DNS has turned to this server's
// address (DNS rebinding). So a request that writes is taken only from this server's own page and
// by this server's own names, as the browser's own headers tell. A request without any of those
// headers (curl, scripts, older clients) comes from no page and is taken as before.

// The environment variable in which the operator lists further names of this server, separated
// by commas or spaces.
inline constexpr char addedNamesVariable[] = "VEMRADYNE_ALLOWED_HOSTS";

// The names a request may reach this server by when it writes, besides IP address literals and
// localhost. Letter case does not matter, nor a final dot.
class ServerNames {
 public:
  ServerNames() = default;
  // The machine's host name (with and without its domain, and NAME.local, its mDNS name) and the
  // names the operator added.
  ServerNames(QByteArrayView hostName, const QList<QByteArray>& added);
  // This machine's host name, and the names listed in addedNamesVariable.
  [[nodiscard]] static ServerNames ofThisMachine();

  [[nodiscard]] bool contains(QByteArrayView name) const;
  // The machine's host name as given, for the text that tells an operator which names work.
  [[nodiscard]] const QByteArray& hostName() const { return _hostName; }

 private:
  QByteArray _hostName;
  QList<QByteArray> _names;  // lower case, without a final dot
};

// The rule a refused write broke.
enum class WriteRule {
  CrossSiteOrigin,  // a page of another site sent it
  UnknownHostName,  // it reached this server by a name that is not this server's
};

// Why a write is refused: the rule, and the header and value that broke it.
struct WriteRefusal {
  WriteRule rule;
  QByteArray header;  // as the request names it: "Origin", "Referer", "Sec-Fetch-Site" or "Host"
  QByteArray value;   // readable and bounded: see shownValue()
};

// Whether a request that writes may go on, from its headers alone: nothing when it may, else the
// first rule it breaks. It is refused when its Sec-Fetch-Site is cross-site or same-site; when
// its Origin is present and is not "http://" and its Host (scheme, host and port compared as a
// browser compares them, a missing port being 80), "null" included; without an Origin, when its
// Referer names another origin; and when its Host names neither an IP address literal, nor
// localhost, nor one of `names`. A request without a Host (HTTP/1.0) names no host to check.
[[nodiscard]] std::optional<WriteRefusal> refusedWrite(const RequestRecord& request,
                                                       const ServerNames& names);

// 403 with a text that says why, and for an unknown name which names work and how to add one.
[[nodiscard]] Reply refusalReply(const WriteRefusal& refusal, const ServerNames& names);
// What the error record says: the rule, the header and its value.
[[nodiscard]] QByteArray refusalDescription(const WriteRefusal& refusal);

// A header value as a refusal shows it to people: bytes other than printable ASCII as \xHH, cut
// after 100 bytes, so that no client makes a reply or a log line long or unreadable.
[[nodiscard]] QByteArray shownValue(QByteArrayView value);
